/*
 * Tests the app-update providers: the platform name, packageInfo read from the registered version
 * plugin, and appUpdateAvailability. That provider compares the running version with the newest
 * public release fetched from a scripted backend. init registers a fresh FakeVersionInfoPlugin
 * before each test, and cleanup disposes the data source and empties the plugin registry.
 * makeContainer builds a container whose logger and Supabase data source point at a given server,
 * with retries turned off. settle awaits the availability future, and warnings() picks the
 * warnings out of the captured log. Tests that need no backend use a bare ProviderContainer, which
 * still finds the registered plugin.
 */
#include "app/data/supabase_data_source.h"
#include "app/providers/app_repository_providers.h"
#include "app/providers/app_update_providers.h"
#include "app/providers/core_providers.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"

#include "support/fake_plugins.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QTest>

namespace {
// Counts its calls, throws the stored failure when one is set, and otherwise returns value. The
// throw happens inside the coroutine body, so it reaches whoever awaits the task.
class FakeVersionInfoPlugin : public PVersionInfoPlugin
{
public:
    QCoro::Task<Info> info() override
    {
        ++calls;
        if (failure)
            std::rethrow_exception(failure);
        co_return value;
    }
    // The default running build is 1.0.0 build "1", which is older than the backend's build 2.
    Info value{QStringLiteral("Parlivo"), QStringLiteral("1.0.0"), QStringLiteral("1")};
    std::exception_ptr failure;
    // Lets packageInfoFromVersionPlugin check that a second read does not call the plugin again.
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
    std::unique_ptr<ProviderContainer> makeContainer(const QUrl &backend, std::vector<ProviderOverride> extra = {});
    AppUpdateAvailability settle(ProviderContainer &container);
    QStringList warnings() const;

    // The backend's releases: the newest public one for macOS is 1.0.0, build 2.
    std::unique_ptr<PScriptedHttpServer> m_backend;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<FakeVersionInfoPlugin> m_versionInfo;
    PTestLog m_log;
};

void TestAppUpdateProviders::initTestCase()
{
    m_backend = std::make_unique<PScriptedHttpServer>();
    // The newest public release of the platform asked for.
    m_backend->route("GET", QStringLiteral("/rest/v1/app_versions"), [](const PRecordedRequest &request) {
        // A release is returned only when both filters, platform=eq.macos and is_public=eq.true,
        // are in the query. A request missing either one gets an empty list and so finds no latest
        // release.
        const bool macPublic = request.query.queryItemValue(QStringLiteral("platform")) == QLatin1String("eq.macos")
                               && request.query.queryItemValue(QStringLiteral("is_public")) == QLatin1String("eq.true");
        return PScriptedReply::json(200, macPublic ? R"([{"platform":"macos","version":"1.0.0","build_number":2}])" : "[]");
    });
}

void TestAppUpdateProviders::init()
{
    m_versionInfo = std::make_shared<FakeVersionInfoPlugin>();
    // A new instance for each test, so calls, value and failure never carry over between tests.
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PVersionInfoPlugin::pluginName), m_versionInfo);
    m_log.clear();
}

void TestAppUpdateProviders::cleanup()
{
    PTestDataSource::dispose(m_supabase);
    // Removes every registered plugin, not just the version plugin. init registers the plugin
    // again before the next test.
    PPluginRegistry::instance().clear();
}

void TestAppUpdateProviders::cleanupTestCase()
{
    m_backend.reset();
}

std::unique_ptr<ProviderContainer> TestAppUpdateProviders::makeContainer(const QUrl &backend,
                                                                         std::vector<ProviderOverride> extra)
{
    PTestDataSourceSetup setup;
    setup.url = backend;
    m_supabase = PTestDataSource::make(setup, m_log.logger);
    // Cleared after the data source is built, so any logging during setup does not count toward
    // warnings().
    m_log.clear();

    std::vector<ProviderOverride> overrides{loggerProvider.overrideWithValue(m_log.logger),
                                            supabaseDataSourceProvider.overrideWithValue(m_supabase)};
    for (auto &override : extra)
        overrides.push_back(std::move(override));
    ProviderContainerOptions containerOptions;
    // Returns no delay for every attempt, so retries are off and a failure is reported at once.
    // lookupFailureGivesNoLatest relies on this to see exactly one warning.
    containerOptions.retry = [](int, const std::exception_ptr &) { return std::optional<std::chrono::milliseconds>(); };
    return std::make_unique<ProviderContainer>(std::move(overrides), containerOptions);
}

AppUpdateAvailability TestAppUpdateProviders::settle(ProviderContainer &container)
{
    const auto settled = PTestWait::settle(container.future(appUpdateAvailabilityProvider));
    // On failure it logs through qWarning, not the captured log, and returns a default-built
    // value. The caller's field comparisons then fail instead of dereferencing an empty result.
    if (settled.error) {
        qWarning() << "availability failed:" << PErrors::text(settled.error);
        return {};
    }
    return *settled.value;
}

QStringList TestAppUpdateProviders::warnings() const
{
    QStringList result;
    for (const auto &entry : m_log.entries)
        if (entry.level == ParlivoLogger::Level::Warning)
            result.append(entry.message);
    return result;
}

void TestAppUpdateProviders::platformIsMacos()
{
    ProviderContainer container;
    // A bare container with no overrides still reports macos.
    QCOMPARE(container.read(appUpdatePlatformProvider), QStringLiteral("macos"));
}

void TestAppUpdateProviders::packageInfoFromVersionPlugin()
{
    m_versionInfo->value = {QStringLiteral("Parlivo"), QStringLiteral("1.4.0"), QStringLiteral("42")};
    ProviderContainer container;
    const auto settled = PTestWait::settle(container.future(packageInfoProvider));
    QVERIFY(!settled.error);
    QCOMPARE(settled.value->version, QStringLiteral("1.4.0"));
    QCOMPARE(settled.value->buildNumber, QStringLiteral("42"));
    // Kept once built.
    PTestWait::settle(container.future(packageInfoProvider));
    QCOMPARE(m_versionInfo->calls, 1);
}

void TestAppUpdateProviders::availabilityAgainstBackend_data()
{
    // The backend's newest public macos release is 1.0.0, build 2.
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<int>("runningBuild");
    QTest::addColumn<bool>("available");
    QTest::newRow("older build of the same version") << "1.0.0" << "1" << 1 << true;
    QTest::newRow("same version and build") << "1.0.0" << "2" << 2 << false;
    // "1.0" is expected to count as equal to 1.0.0, so build 1 against 2 decides the result.
    QTest::newRow("same version written shorter") << "1.0" << "1" << 1 << true;
    // The version is compared before the build: 1.1.0 is newer even though build 1 is lower than
    // 2.
    QTest::newRow("newer running version") << "1.1.0" << "1" << 1 << false;
    // A build that is not a number is read as 0, which is older than 2.
    QTest::newRow("build number not numeric") << "1.0.0" << "abc" << 0 << true;
}

void TestAppUpdateProviders::availabilityAgainstBackend()
{
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(int, runningBuild);
    QFETCH(bool, available);
    m_versionInfo->value = {QStringLiteral("Parlivo"), version, build};
    auto container = makeContainer(m_backend->url());
    const AppUpdateAvailability availability = settle(*container);
    QCOMPARE(availability.platform(), QStringLiteral("macos"));
    QCOMPARE(availability.currentVersion(), version);
    QCOMPARE(availability.currentBuildNumber(), runningBuild);
    QCOMPARE(availability.latest(), std::optional<AppVersionInfo>(AppVersionInfo(QStringLiteral("1.0.0"), 2)));
    QCOMPARE(availability.isUpdateAvailable(), available);
    QVERIFY(availability.usesDesktopAutoUpdater());
    QVERIFY(!availability.showsDashboardBanner()); // never on macOS
    QVERIFY(warnings().isEmpty());
}

void TestAppUpdateProviders::lookupFailureGivesNoLatest()
{
    PScriptedHttpServer server;
    // Every request gets a 500. The lookup failure turns into no latest release and one warning
    // carrying the server's message, instead of an error.
    server.setDefaultReply(PScriptedReply::json(500, R"({"code":"XX000","message":"boom"})"));
    auto container = makeContainer(server.url());
    const AppUpdateAvailability availability = settle(*container);
    QCOMPARE(availability.currentVersion(), QStringLiteral("1.0.0"));
    QVERIFY(!availability.latest());
    QVERIFY(!availability.isUpdateAvailable());
    const QStringList logged = warnings();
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
    m_versionInfo->value = {QStringLiteral("Parlivo"), QStringLiteral("1.0.0"), build};
    auto container = makeContainer(m_backend->url());
    // Turned on before the provider settles. When the running build is not older, the simulated
    // latest is the same version with the running build plus one: 5 gives 6.
    container->notifier(debugSimulatedUpdateNotifierProvider).set(true);
    const AppUpdateAvailability availability = settle(*container);
    QCOMPARE(availability.latest(), std::optional<AppVersionInfo>(AppVersionInfo(latestVersion, latestBuild)));
    QVERIFY(availability.isUpdateAvailable());
}

void TestAppUpdateProviders::packageInfoFailureFailsProvider()
{
    // Unlike a failed lookup, a failure to read the package info fails the whole availability
    // provider, and the error keeps its message.
    m_versionInfo->failure = std::make_exception_ptr(PGeneralException(QStringLiteral("no bundle information")));
    auto container = makeContainer(m_backend->url());
    const auto settled = PTestWait::settle(container->future(appUpdateAvailabilityProvider));
    QVERIFY(settled.error);
    QVERIFY(PErrors::text(settled.error).contains(QStringLiteral("no bundle information")));
    // The container's synchronous state must also show the error. It is polled, since that state
    // may lag behind the settled future.
    QTRY_VERIFY(container->read(appUpdateAvailabilityProvider).hasError());
}

void TestAppUpdateProviders::simulationStartsOff()
{
    ProviderContainer container;
    QCOMPARE(container.read(debugSimulatedUpdateNotifierProvider), false);
    container.notifier(debugSimulatedUpdateNotifierProvider).set(true);
    QCOMPARE(container.read(debugSimulatedUpdateNotifierProvider), true);
}

void TestAppUpdateProviders::pageReloadDoesNothing()
{
    ProviderContainer container;
    const PageReload reload = container.read(pageReloadProvider);
    // The provider must hand out a callable that is not empty, and calling it must not throw.
    QVERIFY(static_cast<bool>(reload));
    reload();
}

P_TEST_GUILESS_MAIN(TestAppUpdateProviders)
#include "test_app_update_providers.moc"
