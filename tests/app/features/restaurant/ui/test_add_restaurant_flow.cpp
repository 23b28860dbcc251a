/*
 * Runs the add-restaurant flow on screen over the fake backend and checks each way it can end. It
 * covers the modal dialog's texts and focus, cancel and Escape creating nothing, blank names
 * keeping the dialog open, a trimmed name being created and selected, a sign-in failure being
 * shown, and the window's closing. Every slot delegates set-up to the shared Fixture, which builds
 * a fresh container and window per test and in cleanup drops the flow, then the window, then the
 * container. Each test waits until the flow has ended before it returns.
 */
#include "add_restaurant_flow_fixture.h"

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "platform/widgets/toast_messenger.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPointer>

using namespace PAddRestaurantFlowTest;

// The add-restaurant flow and its dialog, on screen over the fake backend.
class TestAddRestaurantFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_fx.initTestCase(); }
    void init() { m_fx.init(); }
    void cleanup() { m_fx.cleanup(); }
    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    void dialogAsksForAName()
    {
        // A non-empty result is checked so that a failed sign-in stops the test here rather than
        // later inside the flow.
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("addflow")).isEmpty());
        QDialog *dialog = m_fx.startFlow();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(findRequired<QLabel>(dialog, "addRestaurantTitle")->text(), QStringLiteral("Add a new restaurant"));
        QCOMPARE(findRequired<QLabel>(dialog, "addRestaurantNameLabel")->text(), QStringLiteral("Name"));
        QCOMPARE(Fixture::button(dialog, "addRestaurantCancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(Fixture::button(dialog, "addRestaurantConfirm")->text(), QStringLiteral("Create"));
        auto *field = Fixture::nameField(dialog);
        QVERIFY(field->text().isEmpty());
        // Polled, since focus may only arrive once pending events have been processed.
        QTRY_VERIFY(field->hasFocus());
        QTest::mouseClick(Fixture::button(dialog, "addRestaurantCancel"), Qt::LeftButton);
        QTRY_VERIFY(m_fx.ended());
    }

    void cancellingCreatesNothing()
    {
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("addflow")).isEmpty());
        // Held as a QPointer so the later check sees it turn null once the dialog is deleted,
        // instead of reading a dangling pointer.
        QPointer<QDialog> dialog = m_fx.startFlow();
        QTest::keyClicks(Fixture::nameField(dialog), QStringLiteral("Never mind"));
        QTest::mouseClick(Fixture::button(dialog, "addRestaurantCancel"), Qt::LeftButton);
        QTRY_VERIFY(m_fx.ended());
        QVERIFY(!m_fx.threw());
        QCOMPARE(m_fx.created(), std::nullopt);
        QTRY_VERIFY(!dialog);
        // Cancelling shows no toast and stores no restaurant on the backend.
        QVERIFY(!PToastMessenger::find(m_fx.window.get()));
        QVERIFY(m_fx.backend->storedRestaurants().isEmpty());
    }

    void escapeDismissesLikeCancel()
    {
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("addflow")).isEmpty());
        QDialog *dialog = m_fx.startFlow();
        QTest::keyClicks(Fixture::nameField(dialog), QStringLiteral("Not now"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(m_fx.ended());
        QCOMPARE(m_fx.created(), std::nullopt);
        QVERIFY(m_fx.backend->storedRestaurants().isEmpty());
    }

    void blankNameKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
        // Whitespace other than plain spaces, such as a tab or a no-break space, must also count
        // as blank.
        QTest::newRow("tab and no-break space") << QStringLiteral("\t\u00a0 ");
    }

    void blankNameKeepsTheDialogOpen()
    {
        QFETCH(QString, typed);
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("addflow")).isEmpty());
        QDialog *dialog = m_fx.startFlow();
        Fixture::nameField(dialog)->setText(typed);
        QTest::mouseClick(Fixture::button(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        // The dialog stays open and the flow keeps running. The error toast appears on the window
        // under the dialog, and the container's toast record holds exactly that one error.
        QVERIFY(dialog->isVisible());
        // Shown on the screen under the dialog.
        PToastMessenger *messenger = PToastMessenger::find(m_fx.window.get());
        QVERIFY(messenger && messenger->current());
        QCOMPARE(messenger->window(), m_fx.window.get());
        QCOMPARE(messenger->current()->text(), QStringLiteral("Please enter a name."));
        QCOMPARE(m_fx.app->toasts().errors(), QStringList{QStringLiteral("Please enter a name.")});
        QVERIFY(!m_fx.ended());
        QTest::mouseClick(Fixture::button(dialog, "addRestaurantCancel"), Qt::LeftButton);
        QTRY_VERIFY(m_fx.ended());
    }

    void enterOnABlankNameDoesNothing()
    {
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("addflow")).isEmpty());
        QDialog *dialog = m_fx.startFlow();
        // Unlike a click on Create, Return and Enter on a blank name neither close the dialog nor
        // show a toast. processEvents lets anything they trigger run before the checks.
        QTest::keyClicks(Fixture::nameField(dialog), QStringLiteral("  "));
        QTest::keyClick(Fixture::nameField(dialog), Qt::Key_Return);
        QTest::keyClick(Fixture::nameField(dialog), Qt::Key_Enter);
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QVERIFY(!PToastMessenger::find(m_fx.window.get()));
        QVERIFY(!m_fx.ended());
        QTest::mouseClick(Fixture::button(dialog, "addRestaurantCancel"), Qt::LeftButton);
        QTRY_VERIFY(m_fx.ended());
    }

    void createsTheTrimmedNameAndSelectsIt_data()
    {
        QTest::addColumn<bool>("pressEnter");
        QTest::newRow("button") << false;
        QTest::newRow("enter") << true;
    }

    void createsTheTrimmedNameAndSelectsIt()
    {
        QFETCH(bool, pressEnter);
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("addflow")).isEmpty());
        const RestaurantModel existing = m_fx.backend->addRestaurants({QStringLiteral("Existing")}).constFirst();
        ProviderContainer &container = m_fx.app->get();
        // An empty listener subscribes to the current-restaurant provider. Before the flow starts,
        // its value must be the one existing restaurant.
        auto subscription = container.listen(restaurantNotifierProvider, [](const auto &) {});
        P_AWAIT(before, container.future(restaurantNotifierProvider));
        QCOMPARE(before, std::optional<RestaurantModel>(existing));

        QDialog *dialog = m_fx.startFlow();
        // Spaces around the name are typed on purpose, because the created name must be the
        // trimmed "Corner Bistro".
        QTest::keyClicks(Fixture::nameField(dialog), QStringLiteral("  Corner Bistro  "));
        if (pressEnter)
            QTest::keyClick(Fixture::nameField(dialog), Qt::Key_Return);
        else
            QTest::mouseClick(Fixture::button(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        QTRY_VERIFY(m_fx.ended());
        // On failure, the message describes the error the flow ended with.
        QVERIFY2(!m_fx.threw(), PTestWait::describe(m_fx.flow->outcome().error).constData());
        const std::optional<RestaurantModel> created = m_fx.created();
        QVERIFY(created);
        QCOMPARE(created->name(), QStringLiteral("Corner Bistro"));

        // The list must hold the existing restaurant, then the new one, and the new id must be
        // selected both in the container and in the backend's stored selection. The current
        // restaurant is polled, since it may settle after the flow ends.
        QCOMPARE(container.read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{existing, *created}));
        QCOMPARE(container.read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(created->id()));
        QTRY_COMPARE(container.read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(created));
        QCOMPARE(m_fx.backend->storedSelection(), std::optional<QString>(created->id()));
        QCOMPARE(m_fx.backend->storedRestaurants(), (QList<RestaurantModel>{existing, *created}));
        // Success may leave a messenger on the window, but it must show no toast.
        QVERIFY(!PToastMessenger::find(m_fx.window.get()) || !PToastMessenger::find(m_fx.window.get())->current());
    }

    void failureIsReportedAndShown()
    {
        // Signed out underneath: the creation fails with "Not authenticated", a failure the user
        // texts recognise.
        m_fx.backend->signOut();
        QDialog *dialog = m_fx.startFlow();
        QTest::keyClicks(Fixture::nameField(dialog), QStringLiteral("Orphan"));
        QTest::mouseClick(Fixture::button(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        QTRY_VERIFY(m_fx.ended());
        QVERIFY(!m_fx.threw());
        QCOMPARE(m_fx.created(), std::nullopt);
        // Exactly one error is logged and the sign-in text is shown, while the flow still ends
        // without throwing and without a restaurant.
        QCOMPARE(m_fx.log.count(PTestLog::Level::Error, QStringLiteral("runAddRestaurantFlow failed")), 1);
        PToastMessenger *messenger = PToastMessenger::find(m_fx.window.get());
        QVERIFY(messenger && messenger->current());
        QCOMPARE(messenger->current()->text(), QStringLiteral("Please sign in again and retry."));
    }

    void closingTheScreenEndsTheFlow()
    {
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("addflow")).isEmpty());
        QVERIFY(m_fx.startFlow());
        // Destroying the window takes the dialog with it, and the flow must then end with no
        // restaurant and no exception.
        m_fx.window.reset(); // the dialog goes with its screen
        QTRY_VERIFY(m_fx.ended());
        QVERIFY(!m_fx.threw());
        QCOMPARE(m_fx.created(), std::nullopt);
    }

private:
    Fixture m_fx;
};

P_TEST_MAIN(TestAddRestaurantFlow)
#include "test_add_restaurant_flow.moc"
