#pragma once

// Shared set-up of the authentication tests: data sources over the local backend or a scripted
// server, a log capture, and helpers to run tasks to their end.

#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/utils/parlivo_logger.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include "support/fake_plugins.h"
#include "support/task_settle.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

namespace PAuthTest {

inline QByteArray describe(const std::exception_ptr &error)
{
    if (!error)
        return QByteArrayLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const PException &e) {
        return (e.typeName() + QStringLiteral(": ") + e.toText()).toUtf8();
    } catch (const std::exception &e) {
        return e.what();
    }
}

// A clock the test moves by hand (milliseconds since the epoch).
struct ManualClock
{
    std::shared_ptr<std::atomic<qint64>> nowMs =
        std::make_shared<std::atomic<qint64>>(QDateTime::currentMSecsSinceEpoch());

    std::function<qint64()> function() const
    {
        auto now = nowMs;
        return [now] { return now->load(); };
    }
    qint64 seconds() const { return nowMs->load() / 1000; }
    void set(qint64 ms) { nowMs->store(ms); }
};

struct DataSourceSetup
{
    QUrl url;
    QString anonKey = QStringLiteral("anon-key");
    std::shared_ptr<PFakeSecureStoragePlugin> storage = std::make_shared<PFakeSecureStoragePlugin>();
    std::function<qint64()> clock;
    // Long by default, so that no background refresh runs in the middle of a test.
    std::chrono::milliseconds refreshTickInterval{3600000};
    // The backend client's transport; the data source's own when empty.
    PSupabaseDataSource::TransportFactory transportFactory;
};

// A data source over the server; initialised (the stored session, if any, restored).
inline std::shared_ptr<PSupabaseDataSource> makeDataSource(const DataSourceSetup &setup, const ParlivoLoggerPtr &logger)
{
    PSupabaseDataSource::Options options;
    options.backendUrl = setup.url;
    options.anonKey = setup.anonKey;
    options.secureStorage = setup.storage;
    options.preferences = std::make_shared<PFakePreferencesPlugin>();
    options.deepLinks = std::make_shared<PFakeDeepLinkPlugin>();
    options.refreshTickInterval = setup.refreshTickInterval;
    options.clock = setup.clock;
    options.transportFactory = setup.transportFactory;
    auto source = std::make_shared<PSupabaseDataSource>(options);
    const auto initialized = PTaskSettle::settle(source->initialize(logger));
    if (initialized.error)
        qWarning("data source did not initialise: %s", describe(initialized.error).constData());
    return source;
}

// Puts a session into the storage, so that the next data source over `url` starts signed in.
// expiresAt: Unix seconds; none: the session has no expiry time.
inline void storeSession(PFakeSecureStoragePlugin &storage, const QUrl &url, const QString &userId,
                         std::optional<qint64> expiresAt, const QString &accessToken = QStringLiteral("scripted-token"),
                         const QJsonObject &userMetadata = {})
{
    QJsonObject session{{"access_token", accessToken}, {"token_type", "bearer"}, {"refresh_token", "refresh"},
                        {"user", QJsonObject{{"id", userId}, {"email", "owner@example.com"}, {"user_metadata", userMetadata}}}};
    if (expiresAt) {
        session.insert(QStringLiteral("expires_at"), *expiresAt);
        session.insert(QStringLiteral("expires_in"), 3600);
    }
    storage.set(PBackendClient::sessionStorageKey(url), QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
}

// Stores a session as the backend answered it (access_token, refresh_token, user ...).
inline void storeBackendSession(PFakeSecureStoragePlugin &storage, const QUrl &url, const QJsonObject &session)
{
    storage.set(PBackendClient::sessionStorageKey(url), QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
}

inline void disposeDataSource(std::shared_ptr<PSupabaseDataSource> &source)
{
    if (source)
        PTaskSettle::settle(source->dispose());
    source.reset();
}

inline std::shared_ptr<PSharedPrefsDataSource> makePrefs(const ParlivoLoggerPtr &logger,
                                                         std::shared_ptr<PFakePreferencesPlugin> plugin = {})
{
    auto prefs = std::make_shared<PSharedPrefsDataSource>(plugin ? plugin : std::make_shared<PFakePreferencesPlugin>());
    PTaskSettle::settle(prefs->initialize(logger));
    return prefs;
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

    bool contains(ParlivoLogger::Level level, const QString &message) const { return count(level, message) > 0; }
    int count(ParlivoLogger::Level level, const QString &message) const
    {
        int n = 0;
        for (const ParlivoLogger::Entry &entry : entries)
            n += entry.level == level && entry.message == message ? 1 : 0;
        return n;
    }
    bool containsStart(ParlivoLogger::Level level, const QString &prefix) const
    {
        for (const ParlivoLogger::Entry &entry : entries) {
            if (entry.level == level && entry.message.startsWith(prefix))
                return true;
        }
        return false;
    }
    // Whether any entry (message, error text or stack) holds the text anywhere.
    bool mentions(const QString &text) const
    {
        for (const ParlivoLogger::Entry &entry : entries) {
            if (entry.message.contains(text) || entry.errorText.contains(text) || entry.stackTrace.contains(text))
                return true;
        }
        return false;
    }
};

} // namespace PAuthTest

// Runs the task to its end and fails the test when it failed; `var` receives the value.
#define AUTH_AWAIT(var, task)                                                                                        \
    auto var##Settled = PTaskSettle::settle(task);                                                                   \
    QVERIFY2(var##Settled.done, "the task did not finish");                                                          \
    QVERIFY2(!var##Settled.error, PAuthTest::describe(var##Settled.error).constData());                             \
    auto var = *var##Settled.value
#define AUTH_AWAIT_DONE(task)                                                                                        \
    do {                                                                                                             \
        auto settled = PTaskSettle::settle(task);                                                                    \
        QVERIFY2(settled.done, "the task did not finish");                                                           \
        QVERIFY2(!settled.error, PAuthTest::describe(settled.error).constData());                                    \
    } while (false)
