/*
 * Tests the desktop auto-updater notifier against a fake updater plugin, with a logger whose sink
 * collects every entry. Each test builds a provider container with makeContainer and reads
 * desktopAutoUpdaterProvider to build the notifier. It then either waits on the notifier's pending
 * initialization or settles a check, and inspects the fake's recorded calls and the collected log
 * entries. init registers a fresh fake in the global plugin registry and cleanup clears it, so no
 * test sees another test's plugin. A rejected feed, a missing plugin or a failing check each
 * produce one warning, and the settled check carries no error.
 */
#include "app/app_config.h"
#include "app/providers/app_update_providers.h"
#include "app/providers/core_providers.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"

#include "support/fake_updater_plugin.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QTest>

class TestDesktopAutoUpdaterNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test: registers a new fake under the updater plugin name so the notifier
    // finds it, and replaces the logger so entries from earlier tests' containers cannot reach
    // m_entries.
    void init();
    // Clears the global registry so a later test never finds this test's fake, and empties the
    // entries so message counts start at zero.
    void cleanup();

    void feedUrlFor_data();
    void feedUrlFor();
    void configuredFeedUrl();
    void supportedPlatforms();
    void buildStartsFrameworkWithFeedAndSchedule();
    void rejectedFeedMakesLaterChecksDoNothing();
    void missingUpdaterPluginIsLoggedOnly();
    void twoPressesAskTheFrameworkTwice();
    void checkFailureIsLoggedOnly();
    void checkerProviderRunsTheNotifiersCheck();

private:
    // Overrides the logger in every container; the notifier is overridden only when a feed is
    // given, so an empty feed leaves the provider's default construction in place.
    std::unique_ptr<ProviderContainer> makeContainer(const QString &feedUrl = {});
    // Keeps only entries of the given level, in the order they were logged.
    QStringList messages(ParlivoLogger::Level level) const;

    // Shared with the plugin registry; tests set its failure fields before building the container
    // and read the calls it recorded afterwards.
    std::shared_ptr<PFakeUpdaterPlugin> m_plugin;
    ParlivoLoggerPtr m_logger;
    QList<ParlivoLogger::Entry> m_entries;
};

void TestDesktopAutoUpdaterNotifier::init()
{
    m_plugin = std::make_shared<PFakeUpdaterPlugin>();
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUpdaterPlugin::pluginName), m_plugin);
    m_logger = std::make_shared<ParlivoLogger>(false);
    // The sink captures this, so every entry the notifier logs lands in this test object's list.
    m_logger->addSink([this](const ParlivoLogger::Entry &entry) { m_entries.append(entry); });
}

void TestDesktopAutoUpdaterNotifier::cleanup()
{
    PPluginRegistry::instance().clear();
    m_plugin.reset();
    m_entries.clear();
}

std::unique_ptr<ProviderContainer> TestDesktopAutoUpdaterNotifier::makeContainer(const QString &feedUrl)
{
    std::vector<ProviderOverride> overrides{loggerProvider.overrideWithValue(m_logger)};
    if (!feedUrl.isEmpty())
        overrides.push_back(desktopAutoUpdaterProvider.overrideWith(
            [feedUrl] { return std::make_unique<DesktopAutoUpdaterNotifier>(feedUrl); }));
    return std::make_unique<ProviderContainer>(std::move(overrides));
}

QStringList TestDesktopAutoUpdaterNotifier::messages(ParlivoLogger::Level level) const
{
    QStringList result;
    for (const auto &entry : m_entries)
        if (entry.level == level)
            result.append(entry.message);
    return result;
}

void TestDesktopAutoUpdaterNotifier::feedUrlFor_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("feed");
    const QString path = QStringLiteral("/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml");
    QTest::newRow("no trailing slash") << "https://ref.backend.example" << "https://ref.backend.example" + path;
    QTest::newRow("trailing slash") << "https://ref.backend.example/" << "https://ref.backend.example" + path;
    QTest::newRow("local backend") << "http://127.0.0.1:54321" << "http://127.0.0.1:54321" + path;
}

void TestDesktopAutoUpdaterNotifier::feedUrlFor()
{
    QFETCH(QString, backend);
    QFETCH(QString, feed);
    const QString url = DesktopAutoUpdaterNotifier::feedUrlFor(backend);
    QCOMPARE(url, feed);
    // Checked on every row: a trailing slash that is not dropped would put two slashes before the
    // path.
    QVERIFY(!url.contains(QStringLiteral("//storage")));
}

void TestDesktopAutoUpdaterNotifier::configuredFeedUrl()
{
    // Whichever configuration the build uses, the configured feed must equal appcastUrl when set,
    // and otherwise the feed derived from backendUrl through feedUrlFor.
    const QString configured = QString::fromUtf8(ParlivoConfig::appcastUrl);
    QCOMPARE(DesktopAutoUpdaterNotifier::configuredFeedUrl(),
             configured.isEmpty() ? DesktopAutoUpdaterNotifier::feedUrlFor(QString::fromUtf8(ParlivoConfig::backendUrl))
                                  : configured);
}

// Platform names match exactly and by case, so "MacOS" is rejected while "macos" is accepted;
// linux and web are unsupported.
void TestDesktopAutoUpdaterNotifier::supportedPlatforms()
{
    QVERIFY(DesktopAutoUpdaterNotifier::isSupportedPlatform(QStringLiteral("macos")));
    QVERIFY(DesktopAutoUpdaterNotifier::isSupportedPlatform(QStringLiteral("windows")));
    QVERIFY(!DesktopAutoUpdaterNotifier::isSupportedPlatform(QStringLiteral("linux")));
    QVERIFY(!DesktopAutoUpdaterNotifier::isSupportedPlatform(QStringLiteral("web")));
    QVERIFY(!DesktopAutoUpdaterNotifier::isSupportedPlatform(QStringLiteral("MacOS")));
}

void TestDesktopAutoUpdaterNotifier::buildStartsFrameworkWithFeedAndSchedule()
{
    const QString feed = QStringLiteral("https://ref.backend.example/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml");
    auto container = makeContainer(feed);
    const DesktopAutoUpdaterState state = container->read(desktopAutoUpdaterProvider);
    QCOMPARE(state.feedUrl, feed);

    auto &notifier = container->notifier(desktopAutoUpdaterProvider);
    // Starting the framework is asynchronous, so QTRY_VERIFY polls until the pending
    // initialization has finished before the plugin's calls are inspected.
    QTRY_VERIFY(notifier.pendingInitialization().isFinished());
    QVERIFY(notifier.isInitialized());
    // Exactly two calls, in this order: the feed is set before the scheduled check interval.
    QCOMPARE(m_plugin->calls, (QStringList{QStringLiteral("setFeedUrl:") + feed,
                                           QStringLiteral("setScheduledCheckInterval:3600")}));
    QVERIFY(m_plugin->fetcher); // the feed is fetched through the application's bounded client
    QCOMPARE(messages(ParlivoLogger::Level::Info),
             QStringList{QStringLiteral("Desktop auto-updater initialized: ") + feed});
    QVERIFY(messages(ParlivoLogger::Level::Warning).isEmpty());

    // Kept: a second read neither rebuilds nor starts the framework again.
    QCOMPARE(container->read(desktopAutoUpdaterProvider), state);
    QCOMPARE(m_plugin->calls.size(), 2);
}

void TestDesktopAutoUpdaterNotifier::rejectedFeedMakesLaterChecksDoNothing()
{
    // Set before the container is built, so the plugin throws on the first call the notifier makes
    // to set the feed.
    m_plugin->rejectFeedUrl = std::make_exception_ptr(PArgumentError(QStringLiteral("Must be an http or https address.")));
    auto container = makeContainer();
    container->read(desktopAutoUpdaterProvider);
    auto &notifier = container->notifier(desktopAutoUpdaterProvider);
    QTRY_VERIFY(notifier.pendingInitialization().isFinished());
    // After a rejected feed the notifier stays uninitialized, and exactly one warning carries the
    // argument error's text, with no info entry.
    QVERIFY(!notifier.isInitialized());
    const QStringList warnings = messages(ParlivoLogger::Level::Warning);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(QStringLiteral("Desktop auto-updater init failed: ")), qPrintable(warnings.first()));
    QVERIFY(warnings.first().contains(QStringLiteral("Must be an http or https address.")));
    QVERIFY(messages(ParlivoLogger::Level::Info).isEmpty());

    // A check after a failed initialization settles without an error, never reaches the plugin and
    // logs nothing new.
    const auto settled = PTestWait::settle(notifier.checkForUpdates());
    QVERIFY(!settled.error);
    QVERIFY(!m_plugin->calls.contains(QStringLiteral("checkForUpdates:interactive")));
    QCOMPARE(messages(ParlivoLogger::Level::Warning).size(), 1); // nothing more: no check, no message
}

void TestDesktopAutoUpdaterNotifier::missingUpdaterPluginIsLoggedOnly()
{
    // Empties the registry that init filled, so the notifier finds no updater plugin at all.
    PPluginRegistry::instance().clear();
    auto container = makeContainer();
    container->read(desktopAutoUpdaterProvider);
    auto &notifier = container->notifier(desktopAutoUpdaterProvider);
    // Settling a check is enough here: afterwards the notifier is uninitialized, the check carries
    // no error, and exactly one init-failure warning is logged.
    QVERIFY(!PTestWait::settle(notifier.checkForUpdates()).error);
    QVERIFY(!notifier.isInitialized());
    QCOMPARE(messages(ParlivoLogger::Level::Warning).size(), 1);
    QVERIFY(messages(ParlivoLogger::Level::Warning).first().startsWith(QStringLiteral("Desktop auto-updater init failed: ")));
}

void TestDesktopAutoUpdaterNotifier::twoPressesAskTheFrameworkTwice()
{
    auto container = makeContainer();
    container->read(desktopAutoUpdaterProvider);
    auto &notifier = container->notifier(desktopAutoUpdaterProvider);
    // Both checks start before either is settled; each one reaches the plugin, and neither is
    // merged into the other.
    auto first = notifier.checkForUpdates();
    auto second = notifier.checkForUpdates();
    QVERIFY(!PTestWait::settle(std::move(first)).error);
    QVERIFY(!PTestWait::settle(std::move(second)).error);
    QCOMPARE(m_plugin->calls.filter(QStringLiteral("checkForUpdates")),
             (QStringList{QStringLiteral("checkForUpdates:interactive"), QStringLiteral("checkForUpdates:interactive")}));
    // Both came after the feed and the schedule.
    QCOMPARE(m_plugin->calls.indexOf(QStringLiteral("checkForUpdates:interactive")), 2);
}

void TestDesktopAutoUpdaterNotifier::checkFailureIsLoggedOnly()
{
    // Makes the plugin's check throw a socket exception, which the notifier turns into a single
    // warning instead of an error in the settled task.
    m_plugin->checkFailure = std::make_exception_ptr(PClientSocketException(QStringLiteral("Connection refused")));
    auto container = makeContainer();
    container->read(desktopAutoUpdaterProvider);
    const auto settled = PTestWait::settle(container->notifier(desktopAutoUpdaterProvider).checkForUpdates());
    QVERIFY(!settled.error);
    const QStringList warnings = messages(ParlivoLogger::Level::Warning);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(QStringLiteral("Desktop auto-updater check failed: ")), qPrintable(warnings.first()));
    QVERIFY(warnings.first().contains(QStringLiteral("Connection refused")));
}

void TestDesktopAutoUpdaterNotifier::checkerProviderRunsTheNotifiersCheck()
{
    auto container = makeContainer();
    // Reading the checker alone builds the notifier (and starts the framework) on first use.
    const DesktopUpdateChecker check = container->read(desktopUpdateCheckerProvider);
    // Three calls: the feed and the schedule from startup, then one interactive check.
    QVERIFY(!PTestWait::settle(check()).error);
    QCOMPARE(m_plugin->calls.size(), 3);
    QCOMPARE(m_plugin->calls.last(), QStringLiteral("checkForUpdates:interactive"));
}

P_TEST_GUILESS_MAIN(TestDesktopAutoUpdaterNotifier)
#include "test_desktop_auto_updater_notifier.moc"
