#include "app/features/settings/ui/pages/settings_help_page.h"

#include "app/features/settings/ui/pages/settings_group.h"
#include "app/features/settings/ui/pages/settings_list_tile.h"
#include "app/features/settings/ui/pages/settings_desktop_header.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "app/utils/web_links.h"
#include "platform/async/async.h"
#include "platform/plugins/plugins.h"
#include "platform/state/state.h"

#include "support/fake_url_launcher.h"
#include "settings_pages_fixture.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

// The help and legal page: each link entry opens its page for the interface language.
class TestSettingsHelpPage : public QObject, private PSettingsPagesTest::Screen
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        applyLightTheme();
        // Registered once for the run, so every test shares this launcher; this is why init()
        // clears it.
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), m_launcher);
    }

    void init() { m_launcher->clear(); }

    void cleanup()
    {
        closeScreen();
        m_launcher->setError(nullptr);
        PAsync::setUncaughtErrorHandler({});
    }

    void entriesInOrder()
    {
        SettingsHelpPage *page = show();
        auto *group = page->findChild<PSettingsGroup *>(QStringLiteral("settingsHelpGroup"));
        // The help group has no title, and none of its tiles has a subtitle.
        QCOMPARE(group->title(), std::nullopt);
        QStringList titles;
        for (QWidget *entry : group->entries()) {
            // Every entry of this group is treated as a list tile.
            auto *tile = static_cast<PSettingsListTile *>(entry);
            titles << tile->title();
            QCOMPARE(tile->subtitle(), std::nullopt);
        }
        QCOMPARE(titles, (QStringList{"Privacy policy", "Terms and conditions", "Legal notice", "FAQ", "Contact",
                                      "App info"}));
        QCOMPARE(page->scaffold()->title(), QStringLiteral("Help & legal"));
        QVERIFY(page->scaffold()->desktopHeader()->isVisible());
    }

    // Each row pairs an entry with its link key, a locale and the path the URL must end with. Only
    // German gets its own pages; every other language tried falls back to the English path, so the
    // French imprint, for example, ends in /en/legal.
    void linksOpenThePageOfTheLanguage_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("path");
        QTest::newRow("privacy") << "settingsHelpPrivacy" << "privacy" << "en" << "US" << "/en/privacy";
        QTest::newRow("terms") << "settingsHelpTerms" << "terms" << "en" << "GB" << "/en/terms";
        QTest::newRow("imprint") << "settingsHelpImprint" << "impressum" << "fr" << "FR" << "/en/legal";
        QTest::newRow("faq") << "settingsHelpFaq" << "faq" << "it" << "IT" << "/en/faq";
        QTest::newRow("contact") << "settingsHelpContact" << "contact" << "pl" << "PL" << "/en/contact";
        QTest::newRow("privacy, German") << "settingsHelpPrivacy" << "privacy" << "de" << "DE" << "/de/datenschutz";
        QTest::newRow("terms, German") << "settingsHelpTerms" << "terms" << "de" << "DE" << "/de/agb";
        QTest::newRow("imprint, German") << "settingsHelpImprint" << "impressum" << "de" << "DE" << "/de/impressum";
        QTest::newRow("faq, German") << "settingsHelpFaq" << "faq" << "de" << "DE" << "/de/faq";
        QTest::newRow("contact, German") << "settingsHelpContact" << "contact" << "de" << "DE" << "/de/kontakt";
    }

    void linksOpenThePageOfTheLanguage()
    {
        QFETCH(QString, entry);
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, region);
        QFETCH(QString, path);
        const PLocale locale(language, region);
        // The locale is set before the page is built, so the link is resolved for that language.
        PLocalizationScope::setLocale(locale);
        SettingsHelpPage *page = show();
        // The spy waits for the asynchronous launch, and the launcher also keeps the URL it was
        // asked to open.
        QSignalSpy launched(m_launcher.get(), &PFakeUrlLauncher::launchRequested);
        QTest::mouseClick(page->findChild<PSettingsListTile *>(entry), Qt::LeftButton);
        QTRY_COMPARE(launched.size(), 1);
        const QUrl url = m_launcher->launched().at(0);
        // Without the application's container the lookup falls back to the website's page.
        QCOMPARE(url, QUrl(fallbackAppURL(key, locale)));
        QVERIFY2(url.toString().endsWith(path), qPrintable(url.toString()));
        // Opening a link never navigates within the app.
        QVERIFY(m_navigation.calls.isEmpty());
    }

    void appInfoEntryGoesToTheAppInfoPage()
    {
        SettingsHelpPage *page = show();
        QTest::mouseClick(page->findChild<PSettingsListTile *>(QStringLiteral("settingsHelpAppInfo")), Qt::LeftButton);
        // The app info entry navigates within the app instead of opening a browser.
        QCOMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/settings/help/app-info")});
        QTest::qWait(20); // a fixed wait: no browser opens in it
        QVERIFY(m_launcher->launched().isEmpty());
    }

    void aBrowserThatCannotOpenShowsNothing()
    {
        QList<std::exception_ptr> uncaught;
        // Collects errors that escape asynchronous work, so the launcher's failure is caught here
        // and not reported elsewhere.
        PAsync::setUncaughtErrorHandler([&uncaught](std::exception_ptr error) { uncaught << error; });
        m_launcher->setError(std::make_exception_ptr(PStateError(QStringLiteral("no browser"))));
        SettingsHelpPage *page = show();
        QTest::mouseClick(page->findChild<PSettingsListTile *>(QStringLiteral("settingsHelpFaq")), Qt::LeftButton);
        QTRY_COMPARE(m_launcher->launched().size(), 1);
        // The launch is still attempted exactly once, and its error arrives as exactly one
        // uncaught error.
        QTRY_COMPARE(uncaught.size(), 1);
        // The page stays as it was: no dialog, no navigation.
        QVERIFY(m_navigation.calls.isEmpty());
        QVERIFY(page->isVisible());
    }

    void backPopsOrGoesToSettings()
    {
        SettingsHelpPage *page = show();
        page->scaffold()->goBack();
        m_navigation.depth = 1;
        page->scaffold()->goBack();
        QCOMPARE(m_navigation.calls, (QStringList{"go:/settings", "pop"}));
    }

private:
    SettingsHelpPage *show(int width = 1200)
    {
        return m_window.show(new SettingsHelpPage(m_container, m_navigation), width);
    }

    // Created with the test object and registered in initTestCase(), so one launcher serves every
    // test in the run.
    std::shared_ptr<PFakeUrlLauncher> m_launcher = std::make_shared<PFakeUrlLauncher>();
};

P_TEST_MAIN(TestSettingsHelpPage)
#include "test_settings_help_page.moc"
