/*
 * Checks when the dashboard's update notice appears and what closing it does. Each test builds a
 * container whose update-availability provider is overridden with a fixed value from
 * availability(), shows a DashboardUpdateBanner in a window and watches its visibility. The
 * per-platform preference holding the last closed build links one banner to the next: a dismissal
 * written by one instance hides a later one for the same build.
 */
#include "app/data/app_update_availability.h"
#include "app/providers/app_update_providers.h"
#include "app/features/dashboard/ui/dashboard_update_banner.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/localization_scope.h"

#include "support/test_container.h"
#include "support/test_main.h"
#include "support/test_wait.h"
#include "support/test_window.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

AppUpdateAvailability availability(const QString &platform, int latestBuild)
{
    return AppUpdateAvailability(platform, u"1.3.0"_s, 50, AppVersionInfo(u"1.4.0"_s, latestBuild));
}

} // namespace

// The update notice under the dashboard's header.
class TestDashboardUpdateBanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void visibility_data()
    {
        // Rows: macos stays hidden whatever is stored; for ios, a stored build equal to the latest
        // (57) hides the banner, while an older one (56) or none shows it.
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("shown");
        QTest::newRow("the desktop updates itself") << u"macos"_s << -1 << false;
        QTest::newRow("nothing stored") << u"ios"_s << -1 << true;
        QTest::newRow("closed for this build") << u"ios"_s << 57 << false;
        QTest::newRow("closed for an older build") << u"ios"_s << 56 << true;
    }

    void visibility()
    {
        QFETCH(QString, platform);
        QFETCH(int, stored);
        QFETCH(bool, shown);
        PTestContainer app({.overrides = {appUpdateAvailabilityProvider.overrideWithValue(availability(platform, 57))}});
        // A stored value of -1 means no preference is written; otherwise the key is the prefix
        // plus the platform, e.g. dismissedDashboardUpdateBuild_ios.
        if (stored >= 0)
            P_AWAIT_DONE(app.prefs()->setInt(u"dismissedDashboardUpdateBuild_"_s + platform, stored));
        PTestWindow window;
        auto *banner = window.show(new DashboardUpdateBanner(app), 800, 200);
        // QTRY_COMPARE polls until the visibility matches or times out, so the banner may settle
        // after it is shown.
        QTRY_COMPARE(banner->isVisibleTo(window.get()), shown);
        // The title joins version and build with a plus, so 1.4.0 and 57 read as 1.4.0+57.
        if (shown)
            QCOMPARE(banner->findChild<QLabel *>(u"dashboardUpdateBannerTitle"_s)->text(),
                     u"New version available: 1.4.0+57"_s);
    }

    // The close button's tooltip is Qt's own Close text, in the interface language.
    void closeTooltipFollowsTheLanguage()
    {
        PTestContainer app({.overrides = {appUpdateAvailabilityProvider.overrideWithValue(availability(u"ios"_s, 57))}});
        PTestWindow window;
        auto *banner = window.show(new DashboardUpdateBanner(app), 800, 200);
        QTRY_VERIFY(banner->isVisibleTo(window.get()));
        auto *close = banner->findChild<QToolButton *>(u"dashboardUpdateBannerDismissButton"_s);
        QCOMPARE(close->toolTip(), u"Close"_s);
        PLocalizationScope::setLocale(PLocale(u"de"_s, u"DE"_s));
        // The guard restores English even when the comparison below fails and returns early, so
        // later tests still get the English tooltip.
        auto restore = qScopeGuard([] { PLocalizationScope::setLocale(PLocale(u"en"_s, u"US"_s)); });
        QCOMPARE(close->toolTip(), u"Schließen"_s);
    }

    void closingKeepsItClosedForThatBuild()
    {
        PTestContainer app({.overrides = {appUpdateAvailabilityProvider.overrideWithValue(availability(u"ios"_s, 57))}});
        PTestWindow window;
        auto *banner = window.show(new DashboardUpdateBanner(app), 800, 200);
        QTRY_VERIFY(banner->isVisibleTo(window.get()));
        banner->findChild<QToolButton *>(u"dashboardUpdateBannerDismissButton"_s)->click();
        QTRY_VERIFY(!banner->isVisibleTo(window.get()));
        // Clicking close stores the latest build, 57, under the ios key that visibility() seeds by
        // hand.
        QCOMPARE(app.prefs()->getInt(u"dismissedDashboardUpdateBuild_ios"_s), std::optional<qint64>(57));
        // The key helper follows the same prefix-plus-platform rule for any platform name.
        QCOMPARE(dashboardUpdateDismissalKey(u"macos"_s), u"dismissedDashboardUpdateBuild_macos"_s);

        // A new banner state (the dashboard opened again) relies on the stored build.
        auto *again = window.show(new DashboardUpdateBanner(app), 800, 200);
        QTest::qWait(20); // a fixed wait: the closed banner does not show in it
        QVERIFY(!again->isVisibleTo(window.get()));
    }
};

P_TEST_MAIN(TestDashboardUpdateBanner)
#include "test_dashboard_update_banner.moc"
