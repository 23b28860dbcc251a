#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/add_restaurant_flow.h"
#include "app/ui/design/design.h"
#include "platform/widgets/toast_messenger.h"

#include "app/features/restaurant/restaurant_test_support.h"
#include "support/scripted_http_server.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using namespace PRestaurantTest;
using Level = ParlivoLogger::Level;
using Outcome = PTaskSettle::Settled<std::optional<RestaurantModel>>;

Q_DECLARE_METATYPE(PScriptedReply)

// How the add-restaurant flow ends when the backend fails: a scripted server plays the failures.
class TestAddRestaurantFlowFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_design.initialize(m_log.logger);
        m_design.apply(false);
        m_server = std::make_unique<PScriptedHttpServer>();
        m_supabase = makeSignedInDataSource(m_server->url(), QStringLiteral("user-1"), m_log.logger);
        QCOMPARE(m_supabase->currentUserId(), std::optional<QString>(QStringLiteral("user-1")));
        m_prefs = makePrefs(m_log.logger);
    }

    void init()
    {
        m_server->clear();
        m_server->route("GET", "/rest/v1/restaurants", [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "[]");
        });
        m_server->route("GET", "/rest/v1/user_settings", [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "[]");
        });
        m_log.entries.clear();
        m_outcome.reset();
        m_container = std::make_unique<ProviderContainer>(
            baseOverrides(m_log.logger, m_supabase, m_prefs, PAuthState::authenticated));
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
    }

    void cleanup()
    {
        m_server->releaseHeld();
        m_window.reset();
        m_container.reset();
    }

    void cleanupTestCase()
    {
        if (m_supabase)
            PTaskSettle::settle(m_supabase->dispose());
        m_supabase.reset();
        m_server.reset();
    }

    void failureShowsTheFittingText_data()
    {
        QTest::addColumn<PScriptedReply>("reply");
        QTest::addColumn<QString>("toast");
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
        m_server->route("POST", "/rest/v1/restaurants", [reply](const PRecordedRequest &) { return reply; });
        QDialog *dialog = startFlow();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("addRestaurantNameField")),
                         QStringLiteral("Corner Bistro"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("addRestaurantConfirm")), Qt::LeftButton);
        QTRY_VERIFY(m_outcome);
        QVERIFY(!m_outcome->error); // the flow never throws
        QCOMPARE(*m_outcome->value, std::nullopt);
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("runAddRestaurantFlow failed")), 1);
        PToastMessenger *messenger = PToastMessenger::find(m_window.get());
        QVERIFY(messenger && messenger->current());
        QCOMPARE(messenger->current()->text(), toast);
        // Nothing was selected.
        const QList<PRecordedRequest> requests = m_server->requests();
        QCOMPARE(std::count_if(requests.begin(), requests.end(), [](const PRecordedRequest &request) {
                     return request.path == QStringLiteral("/rest/v1/user_settings") && request.method == "POST";
                 }),
                 0);
    }

    void noToastOnceTheScreenIsGone()
    {
        PScriptedReply held = PScriptedReply::json(503, R"({"code": "PGRST000", "message": "unavailable"})");
        held.holdUntilReleased = true;
        m_server->route("POST", "/rest/v1/restaurants", [held](const PRecordedRequest &) { return held; });
        QDialog *dialog = startFlow();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("addRestaurantNameField")),
                         QStringLiteral("Corner Bistro"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("addRestaurantConfirm")), Qt::LeftButton);
        QVERIFY(m_server->waitForRequests(1));
        QTRY_COMPARE(m_server->heldReplies(), 1);
        m_window.reset();
        m_server->releaseHeld();
        QTRY_VERIFY(m_outcome);
        QCOMPARE(*m_outcome->value, std::nullopt);
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("runAddRestaurantFlow failed")), 1);
        for (const ParlivoLogger::Entry &entry : std::as_const(m_log.entries))
            QVERIFY2(!entry.message.startsWith(QStringLiteral("[UI] error")), qPrintable(entry.message));
    }

private:
    QDialog *startFlow()
    {
        m_running = collect(runAddRestaurantFlow(m_window.get(), *m_container));
        return m_window->findChild<QDialog *>(QStringLiteral("addRestaurantNameDialog"));
    }

    QCoro::Task<void> collect(QCoro::Task<std::optional<RestaurantModel>> task)
    {
        Outcome outcome;
        try {
            outcome.value = co_await std::move(task);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcome.done = true;
        m_outcome = outcome;
    }

    PDesign m_design;
    LogCapture m_log;
    std::unique_ptr<PScriptedHttpServer> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    std::optional<Outcome> m_outcome;
    std::optional<QCoro::Task<void>> m_running;
};

QTEST_MAIN(TestAddRestaurantFlowFailures)
#include "test_add_restaurant_flow_failures.moc"
