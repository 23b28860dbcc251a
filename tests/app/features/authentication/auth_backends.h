#pragma once

// What the authentication repository and notifier tests share: the local backend (the auth service
// itself, for the account operations), a scripted server (for answers and timings the local one
// cannot give), a log per test, and the data source over either of them.

#include "support/devserver_launcher.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_log.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PAuthBackends
{
protected:
    // The password of the owners the tests sign up.
    static inline const QString password = QStringLiteral("secret-pass-123");

    // The tests sign up and mail one address several times within seconds: no minimum interval between mails
    // (the local backend's own tests check it).
    PDevServerLauncher m_server{PDevServerLauncher::mailingAtOnce()};
    std::unique_ptr<PScriptedHttpServer> m_scripted;
    std::unique_ptr<PTestLog> m_log;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    // The next data source's transport; its own when empty.
    PSupabaseDataSource::TransportFactory m_transportFactory;

    // Per test: a fresh log and scripted server; afterwards the data source goes.
    void startTest()
    {
        m_log = std::make_unique<PTestLog>();
        m_scripted = std::make_unique<PScriptedHttpServer>();
        m_transportFactory = {};
    }
    void endTest()
    {
        PTestDataSource::dispose(m_supabase);
        m_scripted.reset();
    }

    // A data source over the local backend; signed in when a session the backend gave is stored.
    void connectToLocalBackend(const QJsonObject &storedSession = {})
    {
        PTestDataSourceSetup setup;
        setup.url = m_server.url();
        setup.anonKey = m_server.anonKey();
        setup.transportFactory = m_transportFactory;
        if (!storedSession.isEmpty())
            PTestDataSource::storeBackendSession(*setup.storage, setup.url, storedSession);
        m_supabase = PTestDataSource::make(setup, m_log->logger);
    }

    // A data source over the scripted server; with a user id, signed in through a stored session
    // (expiresAt: Unix seconds; none: the session has no expiry time).
    void connectToScriptedServer(const QString &userId = {}, std::optional<qint64> expiresAt = std::nullopt,
                                 std::function<qint64()> clock = {}, const QJsonObject &userMetadata = {})
    {
        PTestDataSourceSetup setup;
        setup.url = m_scripted->url();
        setup.clock = std::move(clock);
        setup.transportFactory = m_transportFactory;
        if (!userId.isEmpty())
            PTestDataSource::storeSession(*setup.storage, setup.url, userId, expiresAt, QStringLiteral("scripted-token"),
                                          userMetadata);
        m_supabase = PTestDataSource::make(setup, m_log->logger);
    }
};
