/*
 * Checks the shell page that wraps the signed-in sections, built through RouterHarness with an
 * authenticated user and one restaurant so that the start lands in the shell. At 960 and wider it
 * shows a sidebar, and below that a bottom bar whose labels and icon size depend on width. Both
 * stay in step with the location and navigate when clicked, by keyboard or through accessibility.
 * Further tests cover keyboard focus when the window is left and entered again, names that follow
 * the language, the restaurant switcher placeholder while the restaurant loads, and the branded
 * app bar's actions. After resizes, clicks and key presses, settle() runs before the checks.
 */
#include "router_test_support.h"

#include "app/features/app/ui/bottom_navigation_bar.h"
#include "app/features/app/ui/desktop_sidebar.h"
#include "app/features/app/ui/shell_page.h"
#include "app/features/app/ui/sidebar_destination.h"
#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

using namespace PRouterTest;

class TestShellPage : public QObject
{
    Q_OBJECT

    static RestaurantModel trattoria() { return restaurant(QStringLiteral("r-1"), QStringLiteral("Trattoria")); }

private slots:
    // Sidebar from 960 up; below it the bottom bar, with labels at 900 but not at 500, and icons
    // at 22 instead of 24 at 370.
    void layoutFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sidebar");
        QTest::addColumn<bool>("labels");
        QTest::addColumn<int>("iconSize");
        QTest::newRow("1000") << 1000 << true << true << 24;
        QTest::newRow("960") << 960 << true << true << 24;
        QTest::newRow("959") << 959 << false << true << 24;
        QTest::newRow("900") << 900 << false << true << 24;
        QTest::newRow("500") << 500 << false << false << 24;
        QTest::newRow("370") << 370 << false << false << 22;
    }

    void layoutFollowsTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sidebar);
        QFETCH(bool, labels);
        QFETCH(int, iconSize);
        // Start wide and resize, as a user would.
        RouterHarness harness(PAuthState::authenticated, trattoria(), 1280);
        auto *shell = harness.window.findChild<ShellPage *>();
        QVERIFY(shell);
        harness.window.resize(width, 700);
        harness.settle();
        // This confirms the window really took the width before the layout is judged.
        QCOMPARE(harness.window.width(), width);
        QCOMPARE(shell->isShowingSidebar(), sidebar);
        // The bottom bar is hidden exactly when the sidebar shows.
        QCOMPARE(shell->bottomBar()->isHidden(), sidebar);
        if (!sidebar) {
            QCOMPARE(shell->bottomBar()->metrics().labelsShown, labels);
            QCOMPARE(shell->bottomBar()->metrics().iconSize, iconSize);
        }
    }

    void tabsFollowTheLocationInBothLayouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("sidebar") << 1200;
        QTest::newRow("bottom bar") << 700;
    }

    // Both navigation widgets track the location in either layout, including the hidden one, so a
    // later resize shows the right tab.
    void tabsFollowTheLocationInBothLayouts()
    {
        QFETCH(int, width);
        RouterHarness harness(PAuthState::authenticated, trattoria(), width);
        auto *shell = harness.window.findChild<ShellPage *>();
        QVERIFY(shell);
        QCOMPARE(shell->selectedIndex(), 0);
        harness.go(QStringLiteral("/insights/xyz"));
        QCOMPARE(shell->selectedIndex(), 3);
        QCOMPARE(shell->sidebar()->selectedIndex(), 3);
        QCOMPARE(shell->bottomBar()->selectedIndex(), 3);
        harness.go(QStringLiteral("/settings/help/app-info"));
        QCOMPARE(shell->selectedIndex(), 4);
    }

    void choosingATabGoesToItsRootRoute()
    {
        RouterHarness harness(PAuthState::authenticated, trattoria(), 1200);
        harness.go(QStringLiteral("/feedback/abc"));
        auto *shell = harness.window.findChild<ShellPage *>();
        QVERIFY(shell);
        // The selected tab again leaves the sub-page.
        QTest::mouseClick(shell->sidebar()->destination(1), Qt::LeftButton);
        harness.settle();
        QCOMPARE(harness.location(), QStringLiteral("/feedback"));
        QTest::mouseClick(shell->sidebar()->destination(2), Qt::LeftButton);
        harness.settle();
        QCOMPARE(harness.location(), QStringLiteral("/qr-codes"));
        QCOMPARE(shell->selectedIndex(), 2);

        harness.window.resize(700, 700);
        harness.settle();
        PBottomNavigationBar *bar = shell->bottomBar();
        // The bottom bar is one widget with drawn destinations, so the click lands at the center
        // of destination 3's rect rather than on a child button.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->destinationRect(3).center());
        harness.settle();
        QCOMPARE(harness.location(), QStringLiteral("/insights"));
    }

    // The bottom bar as a tab bar: Tab reaches it on the current destination, the arrows move the
    // keyboard between the destinations without opening them, Space or Enter opens the one it is
    // on; a screen reader follows the destination the keyboard is on.
    void bottomBarWorksFromTheKeyboard()
    {
        RouterHarness harness(PAuthState::authenticated, trattoria(), 700);
        harness.go(u"/feedback"_s);
        auto *shell = harness.window.findChild<ShellPage *>();
        QVERIFY(shell);
        PBottomNavigationBar *bar = shell->bottomBar();
        QVERIFY(bar->focusPolicy() & Qt::TabFocus);
        // Keyboard focus and focus events need an active window, so the test waits for activation
        // before any key presses.
        harness.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window));
        // The recorder starts before the bar takes focus, so it sees the focus events that follow.
        PAccessibilityRecorder told;
        bar->setFocus(Qt::TabFocusReason);
        // Tab focus lands on the selected destination, Feedback at index 1, not on the first one.
        QCOMPARE(bar->focusedIndex(), 1);

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(bar);
        const auto focusedPart = [list] {
            QAccessibleInterface *part = list->focusChild();
            return part ? part->text(QAccessible::Name) : QString();
        };
        QCOMPARE(focusedPart(), u"Feedback"_s);
        // The destinations take the focus; the bar around them is no focusable pane of its own.
        QVERIFY(!list->state().focusable);
        QVERIFY(list->focusChild()->state().focused);

        const auto key = [bar](Qt::Key k) { QTest::keyClick(bar, k); };
        key(Qt::Key_Left);
        QCOMPARE(bar->focusedIndex(), 0);
        QCOMPARE(harness.location(), u"/feedback"_s);
        // Left at index 0 does not wrap around.
        key(Qt::Key_Left); // the first stays the first
        QCOMPARE(bar->focusedIndex(), 0);
        // End goes to the last destination, Settings at 4, and Right from there stays at 4.
        key(Qt::Key_End);
        QCOMPARE(focusedPart(), u"Settings"_s);
        key(Qt::Key_Right);
        QCOMPARE(bar->focusedIndex(), 4);
        // Home then two Right presses moves 0 to 1 to 2, QR codes, without leaving /feedback.
        key(Qt::Key_Home);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QCOMPARE(focusedPart(), u"QR codes"_s);
        QTRY_VERIFY(!told.events(QAccessible::Focus).empty());
        // Destinations may come after other accessible children, so the expected child index is 2
        // plus the difference between childCount and count; with 5 children and 5 destinations
        // that is 2.
        QCOMPARE(told.events(QAccessible::Focus).back().child, 2 + QAccessible::queryAccessibleInterface(bar)->childCount() - bar->count());
        // Space opens the destination the keyboard is on, and the selection moves to match it.
        key(Qt::Key_Space);
        harness.settle();
        QCOMPARE(harness.location(), u"/qr-codes"_s);
        QCOMPARE(bar->selectedIndex(), 2);
        QCOMPARE(bar->focusedIndex(), 2);
        // Left from 2 reaches Feedback at 1, Return opens it, and focus stays on the bar after the
        // navigation.
        key(Qt::Key_Left);
        key(Qt::Key_Return);
        harness.settle();
        QCOMPARE(harness.location(), u"/feedback"_s);
        QVERIFY(bar->hasFocus());
    }

    // The window goes away (another window is active, a dialog or a menu closes) and comes back:
    // the keyboard is where it was on the bar, and a sidebar row Tab reached keeps its ring; Tab
    // from outside comes to the current destination again.
    void navigationKeepsItsPlaceWhenTheWindowComesBack_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("bottom bar") << 700;
        QTest::newRow("sidebar") << 1280;
    }
    void navigationKeepsItsPlaceWhenTheWindowComesBack()
    {
        QFETCH(int, width);
        RouterHarness harness(PAuthState::authenticated, trattoria(), width);
        harness.go(u"/feedback"_s);
        auto *shell = harness.window.findChild<ShellPage *>();
        QVERIFY(shell);
        harness.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window));
        QWidget *focused = nullptr;
        // Below 960 the bottom bar is used: Tab lands on Feedback at 1, and two Right presses move
        // the keyboard to 3 without opening it.
        if (width < 960) {
            PBottomNavigationBar *bar = shell->bottomBar();
            bar->setFocus(Qt::TabFocusReason);
            QTest::keyClick(bar, Qt::Key_Right);
            QTest::keyClick(bar, Qt::Key_Right);
            QCOMPARE(bar->focusedIndex(), 3);
            focused = bar;
        } else {
            // The sidebar row is found by object name, and images grabbed before and after focus
            // must differ, which shows the focus ring is drawn.
            focused = harness.window.findChild<PSidebarDestination *>(u"sidebarDestination2"_s);
            QVERIFY(focused);
            const QImage unfocused = focused->grab().toImage();
            focused->setFocus(Qt::TabFocusReason);
            QVERIFY(focused->grab().toImage() != unfocused); // the ring shows
        }
        const QImage ringed = focused->grab().toImage();

        // A second top-level window takes the activation away, and the shell's window is then
        // activated again.
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        harness.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window));
        // Focus returns to the same widget after reactivation.
        QCOMPARE(QApplication::focusWidget(), focused);
        if (auto *bar = qobject_cast<PBottomNavigationBar *>(focused)) {
            QCOMPARE(bar->focusedIndex(), 3);
            QCOMPARE(QAccessible::queryAccessibleInterface(bar)->focusChild()->text(QAccessible::Name), u"AI insights"_s);
            // Tab from elsewhere: the current destination, as a tab bar's current tab.
            bar->clearFocus();
            bar->setFocus(Qt::TabFocusReason);
            QCOMPARE(bar->focusedIndex(), 1);
        } else {
            // An identical image means the sidebar row still draws its ring after the window
            // returns.
            QCOMPARE(focused->grab().toImage(), ringed);
        }
    }

    // A screen reader finds the five sections as page tabs named by their labels (also where the
    // bottom bar hides them), the current one selected; pressing one goes there; the names follow
    // the language.
    void screenReaderSeesTheNavigation_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("sidebar") << 1200;
        QTest::newRow("bottom bar") << 700;
        QTest::newRow("bottom bar without labels") << 500;
    }

    void screenReaderSeesTheNavigation()
    {
        QFETCH(int, width);
        // The guard puts English back when the test leaves, including after a failed check, so a
        // later test is not run in German.
        const auto english = qScopeGuard([] { PLocalizationScope::setLocale(PLocale::fromTag(u"en-US"_s)); });
        PLocalizationScope::setLocale(PLocale::fromTag(u"en-US"_s));
        RouterHarness harness(PAuthState::authenticated, trattoria(), width);
        harness.go(u"/insights"_s);
        auto *shell = harness.window.findChild<ShellPage *>();
        QVERIFY(shell);
        QList<QAccessibleInterface *> tabs;
        QWidget *context = shell;
        // Each sidebar destination is its own widget with its own interface; the bottom bar gives
        // its five destinations as children of one interface.
        if (shell->isShowingSidebar()) {
            for (int i = 0; i < 5; ++i)
                tabs.append(QAccessible::queryAccessibleInterface(shell->sidebar()->destination(i)));
        } else {
            QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(shell->bottomBar());
            QVERIFY(bar);
            QCOMPARE(bar->role(), QAccessible::PageTabList);
            QCOMPARE(bar->childCount(), 5);
            // The bar is named after the current destination, AI insights after the go() above.
            QCOMPARE(bar->text(QAccessible::Name), u"AI insights"_s);
            for (int i = 0; i < 5; ++i)
                tabs.append(bar->child(i));
            context = shell->bottomBar();
        }
        const QStringList names{u"Dashboard"_s, u"Feedback"_s, u"QR codes"_s, u"AI insights"_s, u"Settings"_s};
        for (int i = 0; i < 5; ++i) {
            QVERIFY(tabs.at(i));
            QCOMPARE(tabs.at(i)->role(), QAccessible::PageTab);
            QCOMPARE(tabs.at(i)->text(QAccessible::Name), names.at(i));
            QVERIFY(tabs.at(i)->state().selectable);
            QCOMPARE(bool(tabs.at(i)->state().selected), i == 3);
            // Each tab has a non-empty rect, even at 500 where the bar draws no labels.
            QVERIFY(!tabs.at(i)->rect().isEmpty());
        }

        QAccessibleActionInterface *press = tabs.at(2)->actionInterface();
        QVERIFY(press);
        QVERIFY(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The press action on QR codes navigates like a click, and the selection moves from 3 to
        // 2.
        press->doAction(QAccessibleActionInterface::pressAction());
        harness.settle();
        QCOMPARE(harness.location(), u"/qr-codes"_s);
        QVERIFY(tabs.at(2)->state().selected);
        QVERIFY(!tabs.at(3)->state().selected);

        // After switching to German, the Settings tab name must match the translation looked up
        // with the same context; the inequality check first makes sure that translation differs
        // from the English one, so the test cannot pass by leaving the name unchanged.
        PLocalizationScope::setLocale(PLocale::fromTag(u"de-DE"_s));
        harness.settle();
        const QString settings = PSettingsStrings::tr(PSettingsStrings::settingsTitle, context);
        QVERIFY(settings != u"Settings"_s);
        QCOMPARE(tabs.at(4)->text(QAccessible::Name), settings);
    }

    void sidebarShowsAPlaceholderUntilTheRestaurantHasLoaded()
    {
        // The gate holds the restaurant load open until complete() is called, so the shell is seen
        // while the restaurant is still loading.
        PPromise<void> gate;
        RouterHarness harness(PAuthState::authenticated, trattoria(), 1200, gate.future());
        // While the restaurant loads nothing moves, so start in the shell.
        harness.go(QStringLiteral("/"));
        auto *shell = harness.window.findChild<ShellPage *>();
        QVERIFY(shell);
        QVERIFY(!shell->sidebar()->isShowingRestaurantSwitcher());
        QVERIFY(shell->sidebar()->findChild<QWidget *>(QStringLiteral("sidebarRestaurantPlaceholder"))->isVisible());

        gate.complete();
        harness.settle();
        // QTRY_VERIFY keeps checking, because the switcher may appear only after more events are
        // processed.
        QTRY_VERIFY(shell->sidebar()->isShowingRestaurantSwitcher());

        // A reload keeps the switcher on screen.
        harness.container->invalidate(restaurantNotifierProvider);
        harness.settle();
        QVERIFY(shell->sidebar()->isShowingRestaurantSwitcher());
    }

    void brandedAppBarActions()
    {
        RouterHarness harness(PAuthState::authenticated, trattoria(), 700);
        {
            // With the switcher off and no actions given, the bar has no actions and, by default,
            // no back button.
            PBrandedAppBar bar(*harness.container, QStringLiteral("Title"), {.showRestaurantSwitcher = false});
            QVERIFY(bar.actions().isEmpty());
            QVERIFY(!bar.backButton());
        }
        {
            auto *extra = new QToolButton;
            // A given action comes after the restaurant switcher, which stays first.
            PBrandedAppBar bar(*harness.container, QStringLiteral("Title"), {.actions = {extra}});
            QCOMPARE(bar.actions().size(), 2);
            QVERIFY(qobject_cast<RestaurantSwitcher *>(bar.actions().first()));
            QCOMPARE(bar.actions().last(), extra);
        }
        {
            // A back button without an action does nothing.
            PBrandedAppBar bar(*harness.container, QStringLiteral("Title"),
                               {.showBackButton = true, .showRestaurantSwitcher = false});
            // A back button without onBack can be clicked without effect; with onBack, one click
            // calls it once.
            QVERIFY(bar.backButton());
            QTest::mouseClick(bar.backButton(), Qt::LeftButton);
            int backs = 0;
            PBrandedAppBar withBack(*harness.container, QStringLiteral("Title"),
                                    {.onBack = [&backs] { ++backs; }, .showBackButton = true});
            QTest::mouseClick(withBack.backButton(), Qt::LeftButton);
            QCOMPARE(backs, 1);
        }
    }
};

P_TEST_MAIN(TestShellPage)
#include "test_shell_page.moc"
