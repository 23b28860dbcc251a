/*
 * Checks what performAppUpdateAction does for each platform name it is given: "web" reloads the
 * page, "macos" and "windows" run the desktop update check, and "linux" opens the website's
 * download page for the current language. Each test builds a provider container whose page reload,
 * URL launcher and, unless asked otherwise, desktop update checker are replaced by lambdas
 * counting into a shared Recorder. It then settles the returned task and checks its error and the
 * counts. One test keeps the real checker and watches the calls reaching a fake updater plugin;
 * another makes the launcher throw to see the error carried out.
 */
#include "app/app_config.h"
#include "app/ui/app_update_action.h"
#include "app/providers/app_update_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/localization_scope.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"

#include "support/fake_updater_plugin.h"
#include "support/fake_url_launcher.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QTest>
#include <QWidget>

class TestAppUpdateAction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void webReloadsPage();
    void desktopRunsInteractiveCheck_data();
    void desktopRunsInteractiveCheck();
    void desktopWithRealChainAsksFramework();
    void otherPlatformsOpenStorePage_data();
    void otherPlatformsOpenStorePage();
    void storePageFailurePropagates();

private:
    // Shared with the override lambdas through a shared_ptr, so what they record outlives the
    // container and is read after the task settles.
    struct Recorder
    {
        int reloads = 0;
        int checks = 0;
        QList<QUrl> opened;
    };
    std::unique_ptr<ProviderContainer> makeContainer(std::shared_ptr<Recorder> recorder, bool fakeChecker = true);

    ParlivoLoggerPtr m_logger = std::make_shared<ParlivoLogger>(false);
};

void TestAppUpdateAction::init()
{
    // The application container is global; clearing it makes the download-page case run with none
    // set.
    setAppContainer(nullptr);
}

void TestAppUpdateAction::cleanup()
{
    // The plugin registry, the locale and the application container are process-wide, so each is
    // cleared to keep one test's plugin or language out of the next.
    PPluginRegistry::instance().clear();
    PLocalizationScope::clear();
    setAppContainer(nullptr);
}

std::unique_ptr<ProviderContainer> TestAppUpdateAction::makeContainer(std::shared_ptr<Recorder> recorder, bool fakeChecker)
{
    std::vector<ProviderOverride> overrides{
        loggerProvider.overrideWithValue(m_logger),
        pageReloadProvider.overrideWithValue([recorder] { ++recorder->reloads; }),
        externalUrlLauncherProvider.overrideWithValue([recorder](QUrl url) -> QCoro::Task<bool> {
            recorder->opened.append(url);
            co_return true;
        }),
    };
    // Without the fake checker the container keeps the real desktop update checker, which
    // desktopWithRealChainAsksFramework needs in order to reach the plugin.
    if (fakeChecker)
        overrides.push_back(desktopUpdateCheckerProvider.overrideWithValue([recorder]() -> QCoro::Task<void> {
            ++recorder->checks;
            co_return;
        }));
    return std::make_unique<ProviderContainer>(std::move(overrides));
}

void TestAppUpdateAction::webReloadsPage()
{
    auto recorder = std::make_shared<Recorder>();
    auto container = makeContainer(recorder);
    QWidget context;
    // The settled result's error holds what the task threw, as storePageFailurePropagates reads
    // it; none is expected here.
    QVERIFY(!PTestWait::settle(performAppUpdateAction(&context, *container, QStringLiteral("web"))).error);
    QCOMPARE(recorder->reloads, 1);
    QCOMPARE(recorder->checks, 0);
    QVERIFY(recorder->opened.isEmpty());
}

void TestAppUpdateAction::desktopRunsInteractiveCheck_data()
{
    QTest::addColumn<QString>("platform");
    QTest::newRow("macos") << "macos";
    QTest::newRow("windows") << "windows";
}

void TestAppUpdateAction::desktopRunsInteractiveCheck()
{
    QFETCH(QString, platform);
    auto recorder = std::make_shared<Recorder>();
    auto container = makeContainer(recorder);
    QWidget context;
    QVERIFY(!PTestWait::settle(performAppUpdateAction(&context, *container, platform)).error);
    QCOMPARE(recorder->checks, 1);
    QCOMPARE(recorder->reloads, 0);
    QVERIFY(recorder->opened.isEmpty()); // the store page is never opened here
}

void TestAppUpdateAction::desktopWithRealChainAsksFramework()
{
    auto plugin = std::make_shared<PFakeUpdaterPlugin>();
    // Registered under the updater plugin's name so the real checker finds it.
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUpdaterPlugin::pluginName), plugin);
    auto recorder = std::make_shared<Recorder>();
    auto container = makeContainer(recorder, false);
    QWidget context;
    QVERIFY(!PTestWait::settle(performAppUpdateAction(&context, *container, QStringLiteral("macos"))).error);
    // The feed URL is set first and the interactive check is asked for last.
    QCOMPARE(plugin->calls.last(), QStringLiteral("checkForUpdates:interactive"));
    QVERIFY(plugin->calls.first().startsWith(QStringLiteral("setFeedUrl:")));
    QVERIFY(recorder->opened.isEmpty());
}

void TestAppUpdateAction::otherPlatformsOpenStorePage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("path");
    QTest::newRow("german") << "de" << "/de/download";
    QTest::newRow("english") << "en-US" << "/en/download";
    // French has no page of its own in these rows and gets the English path.
    QTest::newRow("french") << "fr" << "/en/download";
}

void TestAppUpdateAction::otherPlatformsOpenStorePage()
{
    QFETCH(QString, locale);
    QFETCH(QString, path);
    PLocalizationScope::setLocale(PLocale::fromTag(locale));
    auto recorder = std::make_shared<Recorder>();
    auto container = makeContainer(recorder);
    QWidget context;
    // No application container yet: the built-in download page of the context's language.
    QVERIFY(!PTestWait::settle(performAppUpdateAction(&context, *container, QStringLiteral("linux"))).error);
    QCOMPARE(recorder->opened, QList<QUrl>{QUrl(QString::fromUtf8(ParlivoConfig::websiteUrl) + path)});
    QCOMPARE(recorder->checks, 0);
    QCOMPARE(recorder->reloads, 0);
}

void TestAppUpdateAction::storePageFailurePropagates()
{
    // A container with only the launcher replaced, and that launcher fails.
    ProviderContainer container({externalUrlLauncherProvider.overrideWithValue([](QUrl) -> QCoro::Task<bool> {
        throw PGeneralException(QStringLiteral("could not launch the browser"));
        // This co_return makes the lambda a coroutine, so the exception is thrown inside the
        // returned task rather than at the call that creates it.
        co_return false;
    })});
    QWidget context;
    const auto settled = PTestWait::settle(performAppUpdateAction(&context, container, QStringLiteral("linux")));
    QVERIFY(PErrors::text(settled.error).contains(QStringLiteral("could not launch")));
}

P_TEST_MAIN(TestAppUpdateAction)
#include "test_app_update_action.moc"
