// The whole application against the local backend: the root with its router, the account pages,
// the shell and the restaurant switcher, as a user drives them.

#include "support/app_run.h"

#include "app/features/app/ui/bottom_navigation_bar.h"
#include "app/features/app/ui/desktop_sidebar.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/domain/auth_state.h"
#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/tap_area.h"
#include "support/test_main.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace PAppRunTest;

class TestAppEndToEnd : public QObject
{
    Q_OBJECT

    PDevServerLauncher m_server{PDevServerLauncher::Options{/*demo*/ true, /*autoConfirm*/ false, {}}};
    // Shared by every AppRun, so what one run stores on the device, such as the session and the
    // restaurant choice, is there for the next.
    Device m_device;

    // Several switchers can exist in the window; the first visible one is returned, or null when
    // none is shown yet.
    static RestaurantSwitcher *visibleSwitcher(QWidget *root)
    {
        for (RestaurantSwitcher *switcher : root->findChildren<RestaurantSwitcher *>()) {
            if (switcher->isVisible())
                return switcher;
        }
        return nullptr;
    }

    static RestaurantSwitcherSheet *openSheet(RestaurantSwitcher *switcher)
    {
        // Clicking the pill opens the sheet, and pending events are processed so that the sheet
        // exists before sheet() is read.
        QTest::mouseClick(switcher->findChild<PTapArea *>(QStringLiteral("restaurantSwitcherPill")),
                          Qt::LeftButton);
        QCoreApplication::processEvents();
        return switcher->sheet();
    }

private slots:
    // The local backend starts once for all runs; a failed start fails the whole test case with
    // its error text.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

    // The runs share one device and one demo owner, in this order.
    void signInLandsOnTheDashboardOfTheStoredRestaurant()
    {
        AppRun run(m_server, m_device);
        // A fresh device has no session, so the app first lands on the login page.
        QTRY_COMPARE(run.location(), QStringLiteral("/login"));
        run.signIn(demoEmail, demoPassword);
        // After sign-in the router moves to the root, which shows the shell with its first tab
        // selected.
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/"), 15000);
        QTRY_VERIFY(run.shell());
        QCOMPARE(run.shell()->selectedIndex(), 0);
        QVERIFY(run.window->findChild<QWidget *>(QStringLiteral("dashboardPage"))->isVisible());

        // The current restaurant is the one the settings row names (or the first one when none).
        QTRY_VERIFY(run.currentRestaurant());
        QTRY_VERIFY(run.shell()->sidebar()->isShowingRestaurantSwitcher());
    }

    void theChosenRestaurantIsStillCurrentAfterARestart()
    {
        QString chosen;
        {
            AppRun run(m_server, m_device);
            QTRY_VERIFY_WITH_TIMEOUT(run.shell() && run.currentRestaurant(), 15000);
            const QString before = run.currentRestaurant()->id();
            QTRY_VERIFY(visibleSwitcher(run.window.get()));
            RestaurantSwitcherSheet *sheet = openSheet(visibleSwitcher(run.window.get()));
            QVERIFY(sheet);
            PTapArea *other = nullptr;
            for (PTapArea *row : sheet->findChildren<PTapArea *>(QStringLiteral("restaurantSwitcherSheetRow"))) {
                // Picks a row other than the current restaurant; with the demo owner's two
                // restaurants there is exactly one such row.
                if (row->property("restaurantId").toString() != before)
                    other = row;
            }
            QVERIFY2(other, "the demo owner has two restaurants");
            chosen = other->property("restaurantId").toString();
            QTest::mouseClick(other, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(run.currentRestaurant()->id(), chosen, 10000);
            // The choice is shown at once; quit only once the backend holds it too.
            QTRY_COMPARE_WITH_TIMEOUT(run.storedSelection(), std::optional<QString>(chosen), 10000);
        }
        // The first run's scope has ended, so this is a fresh start on the same device.
        AppRun restarted(m_server, m_device);
        // The session comes back from the keychain, so the user lands in the shell again.
        QTRY_VERIFY_WITH_TIMEOUT(restarted.shell() && restarted.currentRestaurant(), 15000);
        QCOMPARE(restarted.currentRestaurant()->id(), chosen);
    }

    void addARestaurantFromTheSwitcher()
    {
        AppRun run(m_server, m_device);
        QTRY_VERIFY_WITH_TIMEOUT(run.shell() && run.currentRestaurant(), 15000);
        QTRY_VERIFY(visibleSwitcher(run.window.get()));
        RestaurantSwitcherSheet *sheet = openSheet(visibleSwitcher(run.window.get()));
        QVERIFY(sheet);
        QTest::mouseClick(sheet->findChild<PTapArea *>(QStringLiteral("restaurantSwitcherSheetAdd")),
                          Qt::LeftButton);
        QDialog *dialog = nullptr;
        // The dialog appears asynchronously, so its lookup is polled; the assignment inside the
        // check keeps the found pointer.
        QTRY_VERIFY((dialog = run.window->findChild<QDialog *>(QStringLiteral("addRestaurantNameDialog"))));
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("addRestaurantNameField")),
                         QStringLiteral("Harbour Kitchen"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("addRestaurantConfirm")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(run.currentRestaurant()->name(), QStringLiteral("Harbour Kitchen"), 10000);
        const auto list = run.container->read(restaurantListProvider);
        QVERIFY(list.hasValue());
        // Three rows: the demo owner's two restaurants plus the new one.
        QCOMPARE(list.value()->size(), 3);
        QCOMPARE(run.location(), QStringLiteral("/"));
    }

    void navigationFollowsTheWindowWidth()
    {
        // A width of 959 shows the bottom bar and 960 shows the sidebar, so the resize below
        // crosses the switch point exactly.
        AppRun run(m_server, m_device, 959);
        QTRY_VERIFY_WITH_TIMEOUT(run.shell(), 15000);
        QVERIFY(run.shell()->bottomBar()->isVisible());
        QVERIFY(!run.shell()->sidebar()->isVisible());
        run.window->resize(960, 820);
        QTRY_VERIFY(run.shell()->sidebar()->isVisible());
        QVERIFY(!run.shell()->bottomBar()->isVisible());
    }

    void aLinkOpensItsPageInTheRunningApplication()
    {
        AppRun run(m_server, m_device);
        QTRY_VERIFY_WITH_TIMEOUT(run.shell() && run.currentRestaurant(), 15000);
        // The fake deep-link plugin delivers the link as if the platform had opened it.
        m_device.deepLinks->handleLink(QStringLiteral("parlivo://settings/account"));
        QTRY_COMPARE(run.location(), QStringLiteral("/settings/account"));
        // The settings tab is index 4 of the shell.
        QCOMPARE(run.shell()->selectedIndex(), 4);
        // An upper-case scheme with a query still routes, and the query is kept.
        m_device.deepLinks->handleLink(QStringLiteral("PARLIVO://feedback?category=food"));
        QTRY_COMPARE(run.location(), QStringLiteral("/feedback?category=food"));
    }

    void signingOutLeadsToTheLoginPage()
    {
        AppRun run(m_server, m_device);
        QTRY_VERIFY_WITH_TIMEOUT(run.shell(), 15000);
        // Signing out goes straight through the auth notifier rather than through the UI.
        PTestWait::settle(run.container->notifier(authNotifierProvider).signOut());
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
    }
};

P_TEST_MAIN(TestAppEndToEnd)
#include "test_app_end_to_end.moc"
