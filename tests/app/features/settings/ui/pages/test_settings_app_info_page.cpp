#include "app/features/settings/ui/pages/settings_app_info_page.h"

#include "app/providers/app_update_providers.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/pages/settings_app_info_content.h"
#include "app/features/settings/ui/pages/settings_licenses_dialog.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/app_logo.h"
#include "platform/async/shared_future.h"
#include "platform/state/state.h"

#include "support/recording_navigation.h"
#include "support/test_container.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

// Lets std::optional<AppVersionInfo> travel through QTest data columns and QFETCH, which need a
// registered metatype; this includes the empty optional used by rows with no release information.
Q_DECLARE_METATYPE(std::optional<AppVersionInfo>)

// The app information page: version line, update offer and licences.
class TestSettingsAppInfoPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The light theme is applied once for the whole run, before any page is built, so every page
    // in the run is laid out under the same design.
    void initTestCase() { PTestContainer::design()->apply(false); }

    void cleanup()
    {
        // The window goes first because it was handed the page, and that page was built over the
        // container that is reset next.
        m_window.reset();
        m_container.reset();
        m_navigation = PRecordingNavigation();
        // Clearing the locale undoes setLocale calls such as the German one in
        // versionLineFollowsTheLanguage, so later tests start in the default language.
        PLocalizationScope::clear();
    }

    // Each row gives the installed version and build, the latest known release (or none) and the
    // expected offer text, which is empty where no offer should show. 1.4.0+12 against 1.5.0+3
    // offers an update because the version is newer, even though the build is lower. 1.2.0+15
    // against 1.2+16 offers one because 1.2 counts as the same version and the build is higher.
    // 1.2.0+15 against 1.1.9+99 offers nothing because the older version outweighs the larger
    // build.
    void versionLineAndUpdateOffer_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("build");
        QTest::addColumn<std::optional<AppVersionInfo>>("latest");
        QTest::addColumn<QString>("offer");
        QTest::newRow("no version row") << "1.4.0" << 12 << std::optional<AppVersionInfo>() << QString();
        QTest::newRow("newer version") << "1.4.0" << 12 << std::optional(AppVersionInfo("1.5.0", 3))
                                       << "New version available: 1.5.0+3";
        QTest::newRow("same version, higher build") << "1.2.0" << 15 << std::optional(AppVersionInfo("1.2", 16))
                                                    << "New version available: 1.2+16";
        QTest::newRow("same release") << "1.4.0" << 12 << std::optional(AppVersionInfo("1.4.0", 12)) << QString();
        QTest::newRow("older version") << "1.2.0" << 15 << std::optional(AppVersionInfo("1.1.9", 99)) << QString();
    }

    void versionLineAndUpdateOffer()
    {
        QFETCH(QString, version);
        QFETCH(int, build);
        QFETCH(std::optional<AppVersionInfo>, latest);
        QFETCH(QString, offer);
        // The availability is fixed as a plain value, so no lookup runs. The version line is still
        // polled with QTRY because the page may fill it after it is shown.
        SettingsAppInfoPage *page =
            show({appUpdateAvailabilityProvider.overrideWithValue(AppUpdateAvailability("macos", version, build, latest))});
        QTRY_COMPARE(label(page, "settingsAppVersion")->text(),
                     QStringLiteral("Version: %1+%2").arg(version).arg(build));
        QCOMPARE(label(page, "settingsAppName")->text(), QStringLiteral("Parlivo"));
        auto *logo = page->findChild<PAppLogo *>(QStringLiteral("settingsAppInfoLogo"));
        QCOMPARE(logo->logoSize(), 72);
        QCOMPARE(logo->cornerRadius(), 18);
        // The content's flag and the visibility of the update block must both agree with whether
        // the row expects an offer text.
        QCOMPARE(page->content()->showsUpdate(), !offer.isEmpty());
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("settingsUpdateBlock"))->isVisible(), !offer.isEmpty());
        if (!offer.isEmpty()) {
            QCOMPARE(label(page, "settingsNewVersion")->text(), offer);
            QCOMPARE(button(page, "settingsUpdateButton")->text(), QStringLiteral("Update"));
        }
        // The licences button shows in every row, whether or not an update is offered.
        QVERIFY(button(page, "settingsLicensesButton")->isVisible());
        QCOMPARE(button(page, "settingsLicensesButton")->text(), QStringLiteral("Licenses"));
        QCOMPARE(page->scaffold()->title(), QStringLiteral("App info"));
    }

    // Both rows expect the same page, so a lookup that never finishes and one that throws must
    // look identical to the user.
    void loadingAndFailedLookupsLookTheSame_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("loading") << false;
        QTest::newRow("failed") << true;
    }

    void loadingAndFailedLookupsLookTheSame()
    {
        QFETCH(bool, fails);
        // This promise is never fulfilled, which keeps the lookup pending for the whole test in
        // the loading row.
        auto never = std::make_shared<PPromise<AppUpdateAvailability>>();
        SettingsAppInfoPage *page = show({appUpdateAvailabilityProvider.overrideWith(
            [fails, never](Ref &) -> QCoro::Task<AppUpdateAvailability> {
                if (fails)
                    throw PStateError(QStringLiteral("no package information"));
                co_return co_await never->future();
            })});
        // In the failing row the test first waits until the container holds the error, so the page
        // is checked after the failure rather than while the lookup is still loading.
        if (fails)
            QTRY_VERIFY(m_container->read(appUpdateAvailabilityProvider).hasError());
        // Lets queued updates reach the page before the label is read, in both rows.
        QCoreApplication::processEvents();
        QCOMPARE(label(page, "settingsAppVersion")->text(), QStringLiteral("Loading version..."));
        QVERIFY(!page->content()->showsUpdate());
        QVERIFY(button(page, "settingsLicensesButton")->isVisible());
    }

    void updateButtonStartsTheUpdateCheck()
    {
        // Counts calls to the desktop update checker; the shared pointer is captured by the
        // override and read back by the test.
        auto checks = std::make_shared<int>(0);
        SettingsAppInfoPage *page = show({
            appUpdateAvailabilityProvider.overrideWithValue(
                AppUpdateAvailability("macos", "1.0.0", 1, AppVersionInfo("1.1.0", 2))),
            desktopUpdateCheckerProvider.overrideWithValue(DesktopUpdateChecker([checks]() -> QCoro::Task<void> {
                ++*checks;
                co_return;
            })),
        });
        // The offer comes from the provider, so the test waits for it before the update button can
        // be clicked.
        QTRY_VERIFY(page->content()->showsUpdate());
        QTest::mouseClick(button(page, "settingsUpdateButton"), Qt::LeftButton);
        // The check runs as a coroutine, so the count is polled until it equals exactly one for
        // the single click.
        QTRY_COMPARE(*checks, 1);
    }

    void licensesListTheShippedComponents()
    {
        SettingsAppInfoPage *page =
            show({appUpdateAvailabilityProvider.overrideWithValue(AppUpdateAvailability("macos", "1.0.0", 1, {}))});
        QTest::mouseClick(button(page, "settingsLicensesButton"), Qt::LeftButton);
        // The QPointer becomes null once the dialog is destroyed, and the close check below waits
        // on that.
        QPointer<QDialog> dialog = page->findChild<QDialog *>(QStringLiteral("settingsLicensesDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("settingsLicensesTitle"))->text(), QStringLiteral("Licenses"));
        // Component names are read from a dynamic property on each entry, in the order
        // findChildren returns them.
        QStringList components;
        for (QWidget *entry : dialog->findChildren<QWidget *>(QStringLiteral("settingsLicenseEntry")))
            components << entry->property("component").toString();
        QCOMPARE(components, (QStringList{"Qt", "QCoro", "libqrencode", "QtKeychain", "Inter"}));
        QStringList licenses;
        for (QLabel *license : dialog->findChildren<QLabel *>(QStringLiteral("settingsLicenseName")))
            licenses << license->text();
        // Each licence label is checked against the component at the same position, so both lists
        // must come back in the same order.
        QVERIFY(licenses.at(0).contains(QStringLiteral("LGPL-3.0")));
        QVERIFY(licenses.at(1).contains(QStringLiteral("MIT")));
        QVERIFY(licenses.at(2).contains(QStringLiteral("LGPL-2.1")));
        QVERIFY(licenses.at(3).contains(QStringLiteral("BSD 3-Clause")));
        QVERIFY(licenses.at(4).contains(QStringLiteral("Open Font License 1.1")));
        // Its own back control closes it and leaves the router alone.
        QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("settingsLicensesBack")), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QVERIFY(m_navigation.calls.isEmpty());
        QVERIFY(page->isVisible());
    }

    void versionLineFollowsTheLanguage()
    {
        SettingsAppInfoPage *page =
            show({appUpdateAvailabilityProvider.overrideWithValue(AppUpdateAvailability("macos", "2.0.1", 7, {}))});
        QTRY_COMPARE(label(page, "settingsAppVersion")->text(), QStringLiteral("Version: 2.0.1+7"));
        // The label is read straight after the locale changes, with no wait, so the page must
        // retranslate at once.
        PLocalizationScope::setLocale(PLocale(u"de", u"DE"));
        const QString german = label(page, "settingsAppVersion")->text();
        QVERIFY(german.contains(QStringLiteral("2.0.1+7")));
        // The expected German text is built from the same string table, with the version and build
        // passed as named arguments, so the test holds no German wording of its own.
        QCOMPARE(german, PSettingsStrings::trArgs(PSettingsStrings::versionLabel, PLocalization(PLocale(u"de", u"DE")),
                                                  {{QStringLiteral("version"), QStringLiteral("2.0.1")},
                                                   {QStringLiteral("build"), 7}}));
    }

    void backPopsOrGoesToSettings()
    {
        SettingsAppInfoPage *page =
            show({appUpdateAvailabilityProvider.overrideWithValue(AppUpdateAvailability("macos", "1.0.0", 1, {}))});
        QTest::mouseClick(page->scaffold()->findChild<QToolButton *>(QStringLiteral("settingsDesktopHeaderBack")),
                          Qt::LeftButton);
        QCOMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/settings")});
    }

private:
    // Builds a new container that holds only these overrides, replacing any earlier one, and shows
    // a freshly built page over it at the given width. At the default 1200 the desktop header with
    // its back control is present.
    SettingsAppInfoPage *show(std::vector<ProviderOverride> overrides, int width = 1200)
    {
        m_container = std::make_unique<PTestContainer>(PTestContainerOptions{.overrides = std::move(overrides)});
        return m_window.show(new SettingsAppInfoPage(*m_container, m_navigation), width);
    }

    static QLabel *label(QWidget *page, const char *name)
    {
        // findChild searches the whole tree under the page and returns null when no label has that
        // object name.
        return page->findChild<QLabel *>(QString::fromLatin1(name));
    }
    static QPushButton *button(QWidget *page, const char *name)
    {
        return page->findChild<QPushButton *>(QString::fromLatin1(name));
    }

    // Members are destroyed in reverse order of declaration (window first, container last), which
    // is the same order cleanup() uses.
    std::unique_ptr<PTestContainer> m_container;
    PRecordingNavigation m_navigation;
    PTestWindow m_window;
};

P_TEST_MAIN(TestSettingsAppInfoPage)
#include "test_settings_app_info_page.moc"
