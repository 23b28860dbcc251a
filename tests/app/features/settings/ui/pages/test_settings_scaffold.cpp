/*
 * Tests the frame around the settings pages. The `show` helper builds a PSettingsScaffold with a
 * label as its body, using the window, container and recording navigation inherited from
 * PSettingsPagesTest::Screen. The tests check the wide and narrow layouts on each side of the 960
 * pixel breakpoint, including switching between them by resizing the window and watching
 * wideChanged. They also cover the body margins and the 640 pixel column, where back navigation
 * goes, and how titles and back tooltips reach the bar and header. cleanup closes the screen after
 * each test, so every test starts with a new scaffold.
 */
#include "app/features/settings/ui/pages/settings_scaffold.h"

#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"
#include "app/features/settings/ui/pages/settings_desktop_header.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/content_constraint.h"
#include "platform/state/state.h"

#include "settings_pages_fixture.h"
#include "support/test_main.h"

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// The frame of the settings pages: wide and narrow layouts, the back action, the column.
class TestSettingsScaffold : public QObject, private PSettingsPagesTest::Screen
{
    Q_OBJECT

private Q_SLOTS:
    // The light theme is applied once for the whole class.
    void initTestCase() { applyLightTheme(); }
    void cleanup() { closeScreen(); }

    void layoutFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // 959 and 960 sit on each side of the breakpoint: 960 already counts as wide.
        QTest::newRow("959") << 959 << false;
        QTest::newRow("960") << 960 << true;
        QTest::newRow("1400") << 1400 << true;
        QTest::newRow("400") << 400 << false;
    }

    void layoutFollowsTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        PSettingsScaffold *scaffold = show(true, width);
        QCOMPARE(scaffold->isWideLayout(), wide);
        QWidget *appBar = scaffold->findChild<QWidget *>(QStringLiteral("brandedAppBar"));
        PSettingsDesktopHeader *header = scaffold->desktopHeader();
        QVERIFY(header);
        if (wide) {
            // In the wide layout there is no app bar at all, only the desktop header carrying the
            // title and back button.
            QVERIFY(!appBar);
            QVERIFY(header->isVisible());
            QCOMPARE(header->title(), QStringLiteral("Notifications"));
            QVERIFY(header->backButton()->isVisible());
        } else {
            QVERIFY(appBar);
            QVERIFY(appBar->isVisible());
            QVERIFY(!header->isVisible());
            auto *bar = qobject_cast<PBrandedAppBar *>(appBar);
            QCOMPARE(bar->title(), QStringLiteral("Notifications"));
            QVERIFY(bar->backButton());
            // No restaurant switcher in the settings.
            QVERIFY(bar->actions().isEmpty());
            QVERIFY(!appBar->findChild<RestaurantSwitcher *>());
        }
        // The body: padding above by width class, 24 below, the child in a start-aligned column.
        QWidget *body = scaffold->scrollArea()->widget();
        // Only the top padding depends on width: 28 wide, 16 narrow, with 24 at the bottom in
        // both.
        QCOMPARE(body->layout()->contentsMargins(), QMargins(0, wide ? 28 : 16, 0, 24));
        const int childTop = m_child->mapTo(body, QPoint(0, 0)).y();
        // In the wide layout the child sits below the header: 28 padding + header height + 20 gap.
        // For a 40 pixel header, that is 88.
        QCOMPARE(childTop, wide ? 28 + header->height() + 20 : 16);
    }

    void columnIsAtMost640PixelsAlignedToTheStart()
    {
        PSettingsScaffold *scaffold = show(true, 1400);
        QScrollArea *scroll = scaffold->scrollArea();
        // At 1400 the column is capped at 640 and placed at the content constraint's horizontal
        // padding from the scaffold's left edge.
        QCOMPARE(scroll->width(), 640);
        QCOMPARE(scroll->mapTo(scaffold, QPoint(0, 0)).x(), PContentConstraint::horizontalPadding);
        QCOMPARE(scroll->mapTo(scaffold, QPoint(0, 0)).y(), 0);
        // The viewport does not fill its background, so whatever is behind the scroll area shows
        // through.
        QVERIFY(!scroll->viewport()->autoFillBackground());
    }

    void withoutBackButton_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 700;
        QTest::newRow("wide") << 1200;
    }

    void withoutBackButton()
    {
        QFETCH(int, width);
        PSettingsScaffold *scaffold = show(false, width);
        QVERIFY(!scaffold->desktopHeader());
        QVERIFY(!scaffold->findChild<QWidget *>(QStringLiteral("settingsDesktopHeader")));
        auto *bar = qobject_cast<PBrandedAppBar *>(scaffold->appBar());
        // Without a back action there is never a desktop header. Narrow keeps an app bar without a
        // back button; wide has no bar. The child therefore starts right at the top padding, 16 or
        // 28.
        if (width < 960) {
            QVERIFY(bar);
            QVERIFY(!bar->backButton());
            QCOMPARE(m_child->mapTo(scaffold->scrollArea()->widget(), QPoint(0, 0)).y(), 16);
        } else {
            QVERIFY(!bar);
            QCOMPARE(m_child->mapTo(scaffold->scrollArea()->widget(), QPoint(0, 0)).y(), 28);
        }
    }

    void backPopsOrGoesToSettings_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("call");
        // The depth is how far the stack has been pushed. At 0, back goes to "/settings";
        // otherwise it pops. The navigation double records each call as a string.
        QTest::newRow("wide, nothing to pop") << 1000 << 0 << "go:/settings";
        QTest::newRow("wide, pushed") << 1000 << 1 << "pop";
        QTest::newRow("narrow, nothing to pop") << 800 << 0 << "go:/settings";
        QTest::newRow("narrow, pushed") << 800 << 2 << "pop";
    }

    void backPopsOrGoesToSettings()
    {
        QFETCH(int, width);
        QFETCH(int, depth);
        QFETCH(QString, call);
        m_navigation.depth = depth;
        PSettingsScaffold *scaffold = show(true, width);
        // The back button lives in the desktop header when wide and in the app bar when narrow.
        QToolButton *back = width >= 960 ? scaffold->desktopHeader()->backButton()
                                         : qobject_cast<PBrandedAppBar *>(scaffold->appBar())->backButton();
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(m_navigation.calls, QStringList{call});
    }

    void resizingAcrossTheBreakpointSwitchesTheLayout()
    {
        PSettingsScaffold *scaffold = show(true, 1000);
        QSignalSpy switched(scaffold, &PSettingsScaffold::wideChanged);
        QVERIFY(!scaffold->appBar());
        // Dropping to 959 must emit wideChanged exactly once, with false, and create the app bar.
        m_window->resize(959, 700);
        QTRY_VERIFY(scaffold->appBar());
        QCOMPARE(switched.size(), 1);
        QCOMPARE(switched.at(0).at(0).toBool(), false);
        QVERIFY(!scaffold->desktopHeader()->isVisible());
        // Returning to 960 removes the bar again and emits a second change.
        m_window->resize(960, 700);
        QTRY_VERIFY(!scaffold->appBar());
        QVERIFY(scaffold->desktopHeader()->isVisible());
        QCOMPARE(switched.size(), 2);
    }

    void titleChangesReachTheBarAndTheHeader()
    {
        PSettingsScaffold *scaffold = show(true, 700);
        // A title set after construction reaches the bar at once, and the header also shows it
        // after a switch to the wide layout.
        scaffold->setTitle(QStringLiteral("Benachrichtigungen"));
        QCOMPARE(qobject_cast<PBrandedAppBar *>(scaffold->appBar())->title(), QStringLiteral("Benachrichtigungen"));
        m_window->resize(1200, 700);
        QTRY_VERIFY(scaffold->isWideLayout());
        QCOMPARE(scaffold->desktopHeader()->title(), QStringLiteral("Benachrichtigungen"));
    }

    void backTooltipFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("en") << "en" << "US" << QStringLiteral("Back");
        QTest::newRow("de") << "de" << "DE" << QStringLiteral("Zurück");
        QTest::newRow("fr") << "fr" << "FR" << QStringLiteral("Retour");
        QTest::newRow("el") << "el" << "GR" << QStringLiteral("Πίσω");
    }

    void backTooltipFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, region);
        QFETCH(QString, tooltip);
        PSettingsScaffold *scaffold = show(true, 1200);
        // The locale changes after the scaffold is shown, so the tooltip must update in place
        // without rebuilding the scaffold.
        PLocalizationScope::setLocale(PLocale(language, region));
        QCOMPARE(scaffold->desktopHeader()->backButton()->toolTip(), tooltip);
    }

private:
    PSettingsScaffold *show(bool back, int width)
    {
        // A new child on each call, kept in m_child so tests can measure where it sits inside the
        // scroll area's body.
        m_child = new QLabel(QStringLiteral("body"));
        auto *scaffold = new PSettingsScaffold(m_container, m_navigation, m_child, back);
        scaffold->setTitle(QStringLiteral("Notifications"));
        // Every scaffold starts with the title "Notifications" and a window height of 700.
        return m_window.show(scaffold, width, 700);
    }

    QLabel *m_child = nullptr;
};

P_TEST_MAIN(TestSettingsScaffold)
#include "test_settings_scaffold.moc"
