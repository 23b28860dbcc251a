/*
 * Tests the app update providers against a local development backend or a scripted HTTP server,
 * with the version information plugin replaced by an in-process fake. initTestCase starts the
 * backend once and attaches a logger sink that records every entry. Before each test, init
 * registers a fresh fake plugin and clears the entries; after it, cleanup disposes the data source
 * and empties the plugin registry. makeContainer builds a provider container with the logger and
 * data source overridden, and settle awaits the availability provider. Each test therefore sets
 * the fake's version first, then builds the container, then reads the result.
 */
#include "app/data/supabase_data_source.h"
#include "app/features/app/data/app_repository_providers.h"
#include "app/features/app/domain/app_update_providers.h"
#include "app/providers/core_providers.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"

#include "support/devserver_launcher.h"
#include "support/fake_plugins.h"
#include "support/scripted_http_server.h"
#include "support/task_settle.h"

#include <QTest>

namespace {
// Stands in for the platform version plugin: returns value unless failure is set, and counts how
// often it was asked.
class FakeVersionInfoPlugin : public PVersionInfoPlugin
{
public:
    QCoro::Task<Info> info() override
    {
        // The call is counted before a failure is raised, so failing calls count too.
        ++calls;
        // The exception is rethrown inside the coroutine, so it surfaces when the task is awaited.
        if (failure)
            std::rethrow_exception(failure);
        co_return value;
    }
    // Defaults that lookupFailureGivesNoLatest relies on: version 1.0.0, build 1.
    Info value{QStringLiteral("Parlivo"), QStringLiteral("1.0.0"), QStringLiteral("1")};
    std::exception_ptr failure;
    int calls = 0;
};
} // namespace

class TestAppUpdateProviders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void platformIsMacos();
    void packageInfoFromVersionPlugin();
    void availabilityAgainstBackend_data();
    void availabilityAgainstBackend();
    void lookupFailureGivesNoLatest();
    void simulatedUpdate_data();
    void simulatedUpdate();
    void packageInfoFailureFailsProvider();
    void simulationStartsOff();
    void pageReloadDoesNothing();

private:
    std::unique_ptr<ProviderContainer> makeContainer(const QUrl &backend, const QString &anonKey,
                                                     std::vector<ProviderOverride> extra = {});
    AppUpdateAvailability settle(ProviderContainer &container);
    QStringList warnings() const;

    std::unique_ptr<PDevServerLauncher> m_devServer;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<FakeVersionInfoPlugin> m_versionInfo;
    ParlivoLoggerPtr m_logger;
    // Every log entry since the last clear, filled by the sink installed in initTestCase.
    QList<ParlivoLogger::Entry> m_entries;
};

void TestAppUpdateProviders::initTestCase()
{
    m_devServer = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{true, true, {}});
    QVERIFY2(m_devServer->start(), qPrintable(m_devServer->errorString()));
    // One logger serves the whole test case; its sink appends to m_entries, which init and
    // makeContainer clear.
    m_logger = std::make_shared<ParlivoLogger>(false);
    m_logger->addSink([this](const ParlivoLogger::Entry &entry) { m_entries.append(entry); });
}

void TestAppUpdateProviders::init()
{
    m_versionInfo = std::make_shared<FakeVersionInfoPlugin>();
    // A new fake is registered under the plugin's own name for each test, and cleanup empties the
    // registry, so a value or failure set by one test does not carry into the next.
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PVersionInfoPlugin::pluginName), m_versionInfo);
    m_entries.clear();
}

void TestAppUpdateProviders::cleanup()
{
    // The data source is disposed and its task awaited before the pointer is dropped.
    if (m_supabase)
        PTaskSettle::settle(m_supabase->dispose());
    m_supabase.reset();
    PPluginRegistry::instance().clear();
}

void TestAppUpdateProviders::cleanupTestCase()
{
    if (m_devServer)
        m_devServer->stop();
}

std::unique_ptr<ProviderContainer> TestAppUpdateProviders::makeContainer(const QUrl &backend, const QString &anonKey,
                                                                         std::vector<ProviderOverride> extra)
{
    PSupabaseDataSource::Options options;
    options.backendUrl = backend;
    options.anonKey = anonKey;
    options.secureStorage = std::make_shared<PFakeSecureStoragePlugin>();
    options.preferences = std::make_shared<PFakePreferencesPlugin>();
    options.deepLinks = std::make_shared<PFakeDeepLinkPlugin>();
    m_supabase = std::make_shared<PSupabaseDataSource>(options);
    // A failed backend set-up is only reported, not fatal, so the tests still run against the
    // server they were given.
    const auto initialized = PTaskSettle::settle(m_supabase->initialize(m_logger));
    if (initialized.error)
        qWarning() << "backend set-up failed:" << PErrors::text(initialized.error);
    // Entries logged while the data source started are cleared, so warnings() sees only what the
    // providers log.
    m_entries.clear();

    std::vector<ProviderOverride> overrides{loggerProvider.overrideWithValue(m_logger),
                                            supabaseDataSourceProvider.overrideWithValue(m_supabase)};
    // Extra overrides are appended after the logger and data source ones.
    for (auto &override : extra)
        overrides.push_back(std::move(override));
    ProviderContainerOptions containerOptions;
    // The retry policy returns an empty optional for every attempt and error, so no retry delay is
    // ever given.
    containerOptions.retry = [](int, const std::exception_ptr &) { return std::optional<std::chrono::milliseconds>(); };
    return std::make_unique<ProviderContainer>(std::move(overrides), containerOptions);
}

AppUpdateAvailability TestAppUpdateProviders::settle(ProviderContainer &container)
{
    const auto settled = PTaskSettle::settle(container.future(appUpdateAvailabilityProvider));
    if (settled.error) {
        qWarning() << "availability failed:" << PErrors::text(settled.error);
        // On failure a default availability is returned after a warning, so the comparisons that
        // follow fail instead of dereferencing an empty value.
        return {};
    }
    return *settled.value;
}

// Collects the messages of Warning-level entries only, in the order they were logged.
QStringList TestAppUpdateProviders::warnings() const
{
    QStringList result;
    for (const auto &entry : m_entries)
        if (entry.level == ParlivoLogger::Level::Warning)
            result.append(entry.message);
    return result;
}

void TestAppUpdateProviders::platformIsMacos()
{
    // A bare container with no overrides is enough, because the platform value needs no backend.
    ProviderContainer container;
    QCOMPARE(container.read(appUpdatePlatformProvider), QStringLiteral("macos"));
}

void TestAppUpdateProviders::packageInfoFromVersionPlugin()
{
    m_versionInfo->value = {QStringLiteral("Parlivo"), QStringLiteral("1.4.0"), QStringLiteral("42")};
    ProviderContainer container;
    const auto settled = PTaskSettle::settle(container.future(packageInfoProvider));
    QVERIFY(!settled.error);
    QCOMPARE(settled.value->version, QStringLiteral("1.4.0"));
    QCOMPARE(settled.value->buildNumber, QStringLiteral("42"));
    // Kept once built.
    PTaskSettle::settle(container.future(packageInfoProvider));
    QCOMPARE(m_versionInfo->calls, 1);
}

void TestAppUpdateProviders::availabilityAgainstBackend_data()
{
    // The local backend's newest public macos release is 1.0.0, build 2.
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    // runningBuild is the number the availability parses from the build string.
    QTest::addColumn<int>("runningBuild");
    QTest::addColumn<bool>("available");
    QTest::newRow("older build of the same version") << "1.0.0" << "1" << 1 << true;
    QTest::newRow("same version and build") << "1.0.0" << "2" << 2 << false;
    // 1.0 counts as the same version as 1.0.0, so build 1 against the backend's build 2 still
    // offers the update.
    QTest::newRow("same version written shorter") << "1.0" << "1" << 1 << true;
    QTest::newRow("newer running version") << "1.1.0" << "1" << 1 << false;
    // Build abc parses as 0, which is below 2, so the update is offered.
    QTest::newRow("build number not numeric") << "1.0.0" << "abc" << 0 << true;
}

void TestAppUpdateProviders::availabilityAgainstBackend()
{
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(int, runningBuild);
    QFETCH(bool, available);
    m_versionInfo->value = {QStringLiteral("Parlivo"), version, build};
    auto container = makeContainer(m_devServer->url(), m_devServer->anonKey());
    const AppUpdateAvailability availability = settle(*container);
    QCOMPARE(availability.platform(), QStringLiteral("macos"));
    QCOMPARE(availability.currentVersion(), version);
    QCOMPARE(availability.currentBuildNumber(), runningBuild);
    // The latest release comes from the backend in every row, whatever the running version.
    QCOMPARE(availability.latest(), std::optional<AppVersionInfo>(AppVersionInfo(QStringLiteral("1.0.0"), 2)));
    QCOMPARE(availability.isUpdateAvailable(), available);
    QVERIFY(availability.usesDesktopAutoUpdater());
    QVERIFY(!availability.showsDashboardBanner()); // never on macOS
    QVERIFY(warnings().isEmpty());
}

void TestAppUpdateProviders::lookupFailureGivesNoLatest()
{
    PScriptedHttpServer server;
    // Every request gets a 500 with an error body, so the latest-version lookup fails.
    server.setDefaultReply(PScriptedReply::json(500, R"({"code":"XX000","message":"boom"})"));
    auto container = makeContainer(server.url(), QStringLiteral("anon-key"));
    const AppUpdateAvailability availability = settle(*container);
    // No version is set here, so the fake's default 1.0.0 is reported.
    QCOMPARE(availability.currentVersion(), QStringLiteral("1.0.0"));
    QVERIFY(!availability.latest());
    QVERIFY(!availability.isUpdateAvailable());
    const QStringList logged = warnings();
    // The failure is logged exactly once as a warning, and the availability still resolves instead
    // of failing.
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().startsWith(QStringLiteral("Latest app version lookup failed: ")), qPrintable(logged.first()));
    QVERIFY(logged.first().contains(QStringLiteral("boom")));
}

void TestAppUpdateProviders::simulatedUpdate_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<int>("latestBuild");
    QTest::addColumn<QString>("latestVersion");
    // Running build 5 of 1.0.0 is newer than the backend's 1.0.0 build 2: the simulation steps in.
    QTest::newRow("latest not newer") << "5" << 6 << "1.0.0";
    // Running build 1 is older: the real release stays.
    QTest::newRow("latest newer") << "1" << 2 << "1.0.0";
}

void TestAppUpdateProviders::simulatedUpdate()
{
    QFETCH(QString, build);
    QFETCH(int, latestBuild);
    QFETCH(QString, latestVersion);
    // Only the build number varies: running build 5 makes the result 1.0.0 build 6, while build 1
    // keeps the backend's 1.0.0 build 2.
    m_versionInfo->value = {QStringLiteral("Parlivo"), QStringLiteral("1.0.0"), build};
    auto container = makeContainer(m_devServer->url(), m_devServer->anonKey());
    // The simulation is switched on before availability is first read, so its first build already
    // sees the flag.
    container->notifier(debugSimulatedUpdateNotifierProvider).set(true);
    const AppUpdateAvailability availability = settle(*container);
    QCOMPARE(availability.latest(), std::optional<AppVersionInfo>(AppVersionInfo(latestVersion, latestBuild)));
    QVERIFY(availability.isUpdateAvailable());
}

void TestAppUpdateProviders::packageInfoFailureFailsProvider()
{
    m_versionInfo->failure = std::make_exception_ptr(PGeneralException(QStringLiteral("no bundle information")));
    auto container = makeContainer(m_devServer->url(), m_devServer->anonKey());
    const auto settled = PTaskSettle::settle(container->future(appUpdateAvailabilityProvider));
    QVERIFY(settled.error);
    QVERIFY(PErrors::text(settled.error).contains(QStringLiteral("no bundle information")));
    // The check polls, since the provider's read state may show the error only after the future
    // has settled.
    QTRY_VERIFY(container->read(appUpdateAvailabilityProvider).hasError());
}

void TestAppUpdateProviders::simulationStartsOff()
{
    ProviderContainer container;
    // The simulation flag defaults to false and keeps a value set through its notifier.
    QCOMPARE(container.read(debugSimulatedUpdateNotifierProvider), false);
    container.notifier(debugSimulatedUpdateNotifierProvider).set(true);
    QCOMPARE(container.read(debugSimulatedUpdateNotifierProvider), true);
}

void TestAppUpdateProviders::pageReloadDoesNothing()
{
    ProviderContainer container;
    const PageReload reload = container.read(pageReloadProvider);
    // The reload callback must be set, and calling it must return without throwing.
    QVERIFY(static_cast<bool>(reload));
    reload();
}

QTEST_GUILESS_MAIN(TestAppUpdateProviders)
#include "test_app_update_providers.moc"
