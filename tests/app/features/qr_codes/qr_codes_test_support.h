#pragma once

// Shared set-up of the tables and QR card tests against a backend: a data source over a running
// server, the container overrides the restaurant chain needs (with the authentication state set by
// hand), and a capture of the log.

#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/providers/core_providers.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include "support/fake_plugins.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"
#include "support/task_settle.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <vector>

namespace PQrTest {

// The authentication state without the backend's auth events.
class FixedAuthNotifier : public AuthNotifier
{
public:
    explicit FixedAuthNotifier(PAuthState state)
        : m_state(state)
    {
    }
    PAuthState build() override { return m_state; }

private:
    PAuthState m_state;
};

inline QByteArray describe(const std::exception_ptr &error)
{
    return PTestWait::describe(error);
}

// A data source over the server at `url` with the session in `secureStorage`.
inline std::shared_ptr<PSupabaseDataSource> makeDataSource(const QUrl &url, const QString &anonKey,
                                                           std::shared_ptr<PFakeSecureStoragePlugin> secureStorage,
                                                           const ParlivoLoggerPtr &logger)
{
    PTestDataSourceSetup setup;
    setup.url = url;
    setup.anonKey = anonKey;
    setup.storage = std::move(secureStorage);
    return PTestDataSource::make(setup, logger);
}

// A data source over the scripted server at `url`, signed in as `userId` (a session valid for an hour).
inline std::shared_ptr<PSupabaseDataSource> makeSignedInDataSource(const QUrl &url, const QString &userId,
                                                                   const ParlivoLoggerPtr &logger)
{
    const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    const QJsonObject session{{"access_token", "scripted-token"}, {"token_type", "bearer"}, {"expires_in", 3600},
                              {"expires_at", expiresAt}, {"refresh_token", "refresh"},
                              {"user", QJsonObject{{"id", userId}, {"email", "owner@example.com"}}}};
    auto storage = std::make_shared<PFakeSecureStoragePlugin>();
    storage->set(PBackendClient::sessionStorageKey(url),
                 QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
    return makeDataSource(url, QStringLiteral("anon-key"), storage, logger);
}

inline std::shared_ptr<PSharedPrefsDataSource> makePrefs(const ParlivoLoggerPtr &logger)
{
    return PTestContainer::makePrefs(logger);
}

// The logger, the two data sources and a signed-in authentication state.
inline std::vector<ProviderOverride> baseOverrides(const ParlivoLoggerPtr &logger,
                                                   const std::shared_ptr<PSupabaseDataSource> &supabase,
                                                   const std::shared_ptr<PSharedPrefsDataSource> &prefs)
{
    return {loggerProvider.overrideWithValue(logger), supabaseDataSourceProvider.overrideWithValue(supabase),
            sharedPrefsDataSourceProvider.overrideWithValue(prefs),
            authNotifierProvider.overrideWith(
                [] { return std::make_unique<FixedAuthNotifier>(PAuthState::authenticated); })};
}

// Collects the logger's entries.
struct LogCapture
{
    ParlivoLoggerPtr logger = std::make_shared<ParlivoLogger>(false);
    QList<ParlivoLogger::Entry> entries;

    LogCapture()
    {
        logger->addSink([this](const ParlivoLogger::Entry &entry) { entries.append(entry); });
    }

    int count(ParlivoLogger::Level level, const QString &message) const
    {
        int n = 0;
        for (const ParlivoLogger::Entry &entry : entries)
            n += entry.level == level && entry.message == message ? 1 : 0;
        return n;
    }
    bool contains(ParlivoLogger::Level level, const QString &message) const { return count(level, message) > 0; }
    int countStartingWith(ParlivoLogger::Level level, const QString &prefix) const
    {
        int n = 0;
        for (const ParlivoLogger::Entry &entry : entries)
            n += entry.level == level && entry.message.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

} // namespace PQrTest

// Runs the task to its end and fails the test when it failed; `var` receives the value.
#define QR_AWAIT(var, task)                                                                                          \
    auto var##Settled = PTaskSettle::settle(task);                                                                   \
    QVERIFY2(!var##Settled.error, PQrTest::describe(var##Settled.error).constData());                               \
    auto var = *var##Settled.value
#define QR_AWAIT_DONE(task)                                                                                          \
    do {                                                                                                             \
        auto settled = PTaskSettle::settle(task);                                                                    \
        QVERIFY2(!settled.error, PQrTest::describe(settled.error).constData());                                      \
    } while (false)
