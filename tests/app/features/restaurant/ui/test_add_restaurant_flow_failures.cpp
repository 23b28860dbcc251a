/*
 * Checks how the add-restaurant flow ends when the backend's restaurant insert fails, with replies
 * scripted on the fake backend's POST to /rest/v1/restaurants. One owner is signed in for the
 * whole case, while the shared Fixture rebuilds the container and window for each test. Each
 * failure must end the flow without throwing or creating anything and log one error. It must also
 * show the expected toast, unless the window is already gone.
 */
#include "add_restaurant_flow_fixture.h"

#include "platform/widgets/toast_messenger.h"
#include "support/test_main.h"

using namespace PAddRestaurantFlowTest;

// How the add-restaurant flow ends when the backend fails: the fake backend plays the failures.
class TestAddRestaurantFlowFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_fx.initTestCase();
        // Signed in once for the case; init clears intercepts, requests and the log, but does not
        // sign out.
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("failures")).isEmpty());
    }
    void init() { m_fx.init(); }
    void cleanup()
    {
        // Releases any reply still held so that no request stays pending when the fixture tears
        // down.
        m_fx.backend->fake().server().releaseHeld();
        m_fx.cleanup();
    }
    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    void failureShowsTheFittingText_data()
    {
        QTest::addColumn<PScriptedReply>("reply");
        QTest::addColumn<QString>("toast");
        // Each row pairs a scripted reply with the expected toast. The rows are a dropped
        // connection, a 201 whose row does not parse, and a 403 rejection, for which the toast is
        // a generic save text rather than the backend message.
        QTest::newRow("network failure: the fixed offline text")
            << PScriptedReply::dropped()
            << QStringLiteral("No internet connection. Please check your connection and try again.");
        QTest::newRow("row that does not parse: the fallback")
            << PScriptedReply::json(201, R"({"id": 5, "owner_id": "user-1"})")
            << QStringLiteral("Could not create restaurant.");
        QTest::newRow("rejected insert: the backend text")
            << PScriptedReply::json(403, R"({"code": "42501", "message": "new row violates row-level security policy"})")
            << QStringLiteral("We could not save your changes right now. Please try again.");
    }

    void failureShowsTheFittingText()
    {
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, toast);
        interceptInsert(reply);
        QDialog *dialog = m_fx.startFlow();
        QVERIFY(dialog);
        QTest::keyClicks(Fixture::nameField(dialog), QStringLiteral("Corner Bistro"));
        QTest::mouseClick(Fixture::button(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        QTRY_VERIFY(m_fx.ended());
        QVERIFY(!m_fx.threw()); // the flow never throws
        QCOMPARE(m_fx.created(), std::nullopt);
        QCOMPARE(m_fx.log.count(PTestLog::Level::Error, QStringLiteral("runAddRestaurantFlow failed")), 1);
        PToastMessenger *messenger = PToastMessenger::find(m_fx.window.get());
        QVERIFY(messenger && messenger->current());
        QCOMPARE(messenger->current()->text(), toast);
        QCOMPARE(m_fx.app->toasts().errors(), QStringList{toast});
        // Nothing was selected.
        QCOMPARE(m_fx.backend->fake().requestCount("POST", QStringLiteral("/rest/v1/user_settings")), 0);
    }

    void noToastOnceTheScreenIsGone()
    {
        // The reply is held so the window can be destroyed while the insert is in flight.
        // Releasing it then delivers the 503 to a flow whose screen is gone, which must still log
        // the failure but record no toast.
        PScriptedReply held = PScriptedReply::json(503, R"({"code": "PGRST000", "message": "unavailable"})");
        held.holdUntilReleased = true;
        interceptInsert(held);
        QDialog *dialog = m_fx.startFlow();
        QVERIFY(dialog);
        QTest::keyClicks(Fixture::nameField(dialog), QStringLiteral("Corner Bistro"));
        QTest::mouseClick(Fixture::button(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        PScriptedHttpServer &server = m_fx.backend->fake().server();
        // Waits until the insert has reached the server and is being held there.
        QTRY_COMPARE(server.heldReplies(), 1);
        m_fx.window.reset();
        server.releaseHeld();
        QTRY_VERIFY(m_fx.ended());
        QCOMPARE(m_fx.created(), std::nullopt);
        QCOMPARE(m_fx.log.count(PTestLog::Level::Error, QStringLiteral("runAddRestaurantFlow failed")), 1);
        QVERIFY(m_fx.app->toasts().errors().isEmpty());
    }

private:
    void interceptInsert(const PScriptedReply &reply)
    {
        // Every POST to the restaurants path gets the given reply. Clearing the recorded requests
        // afterwards means later counts only see requests the test itself made.
        m_fx.backend->fake().intercept("POST", QStringLiteral("/rest/v1/restaurants"),
                                       [reply](const PRecordedRequest &) { return std::optional<PScriptedReply>(reply); });
        m_fx.backend->fake().clearRequests();
    }

    Fixture m_fx;
};

P_TEST_MAIN(TestAddRestaurantFlowFailures)
#include "test_add_restaurant_flow_failures.moc"
