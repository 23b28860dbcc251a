/*
 * Tests how the restaurant providers react to slow, failing and recovering backend answers, using
 * a scripted HTTP server and a data source already signed in as "user-1". Each function scripts
 * its routes first, then builds a container through makeContainer with the bootstrap time-out it
 * needs, subscribes to the current restaurant and awaits the providers' futures. init clears the
 * server and log before each function, and cleanup releases any held reply before dropping the
 * container; requestsTo counts requests per method and path, and currentId reads the selected
 * restaurant's id.
 */
#include "app/features/restaurant/domain/restaurant_providers.h"

#include "support/fake_backend.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

// Time-outs, failures and retries of the restaurant chain, with a scripted backend.
class TestRestaurantListNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<PScriptedHttpServer>();
        // Signed in as "user-1", the owner used in the scripted rows and settings.
        m_supabase = PTestDataSource::makeSignedIn(m_server->url(), QStringLiteral("user-1"), m_log.logger);
        QCOMPARE(m_supabase->currentUserId(), std::optional<QString>(QStringLiteral("user-1")));
        m_prefs = PTestContainer::makePrefs(m_log.logger);
    }

    void init()
    {
        m_server->clear();
        m_log.clear();
    }

    void cleanup()
    {
        // Held replies are released before the container is dropped, so none stays parked into the
        // next function.
        m_server->releaseHeld();
        m_container.reset();
    }

    void cleanupTestCase()
    {
        PTestDataSource::dispose(m_supabase);
        m_server.reset();
    }

    void slowLoadTimesOutAndItsLateAnswerIsDropped()
    {
        PScriptedReply held = PScriptedReply::json(200, rowsBody({"a"}));
        // The server holds this reply until releaseHeld, far past the 40 ms time-out.
        held.holdUntilReleased = true;
        m_server->route("GET", "/rest/v1/restaurants", [held](const PRecordedRequest &) { return held; });
        makeContainer(40ms);
        // The subscription lasts for the whole function, so the current restaurant is listened to
        // while the futures settle.
        auto subscription = m_container->listen(restaurantNotifierProvider, [](const auto &) {});

        const auto list = PTestWait::settle(m_container->future(restaurantListProvider));
        const auto *timeout = PErrors::as<PTimeoutException>(list.error);
        QVERIFY2(timeout, PTestWait::describe(list.error).constData());
        QCOMPARE(timeout->message(), QStringLiteral("Loading restaurants timed out"));
        // The duration is the 40 ms set through the override.
        QCOMPARE(timeout->durationMs(), 40);
        // The current restaurant fails with the list.
        const auto current = PTestWait::settle(m_container->future(restaurantNotifierProvider));
        QCOMPARE(PErrors::text(current.error), PErrors::text(list.error));

        // The request outlives its time-out: on a busy machine it may reach the server only now.
        QTRY_COMPARE(m_server->heldReplies(), 1);
        m_server->releaseHeld();
        QTRY_COMPARE(m_server->heldReplies(), 0);
        // Delivers the late answer before the checks: the list must stay failed and get no value
        // from it.
        QCoreApplication::processEvents();
        QVERIFY(m_container->read(restaurantListProvider).hasError());
        QVERIFY(!m_container->read(restaurantListProvider).hasValue());
        // One request only: the time-out did not start another.
        QCOMPARE(requestsTo("GET", "/rest/v1/restaurants"), 1);
    }

    void listFailureIsNotRetriedButTheSelectionIs()
    {
        // The settings read fails twice: the selection is retried until it succeeds, and the
        // current restaurant follows. A failing list stays failed.
        int settingsReads = 0;
        m_server->route("GET", "/rest/v1/restaurants", [](const PRecordedRequest &) {
            return PScriptedReply::json(200, rowsBody({"a", "b"}));
        });
        m_server->route("GET", "/rest/v1/user_settings", [&settingsReads](const PRecordedRequest &) {
            ++settingsReads;
            // The first two settings reads answer 503; the third returns the stored selection "b".
            if (settingsReads <= 2)
                return PScriptedReply::json(503, R"({"code": "PGRST000", "message": "unavailable"})");
            return PScriptedReply::json(200, R"([{"user_id": "user-1", "updated_at": "2026-01-01T00:00:00Z", "selected_restaurant_id": "b"}])");
        });
        makeContainer(15000ms);
        auto subscription = m_container->listen(restaurantNotifierProvider, [](const auto &) {});
        const auto first = PTestWait::settle(m_container->future(restaurantNotifierProvider));
        QVERIFY(first.error); // the first settings read failed
        QTRY_COMPARE(currentId(), QStringLiteral("b"));
        // Three reads: two failures, then the success.
        QCOMPARE(settingsReads, 3);
        QCOMPARE(requestsTo("GET", "/rest/v1/restaurants"), 1);
        QCOMPARE(requestsTo("POST", "/rest/v1/user_settings"), 0); // the stored id exists

        // Now a failing list: it is not tried again, while the selection, which fails with it, is
        // retried by the container's default (ten times).
        m_server->route("GET", "/rest/v1/restaurants", [](const PRecordedRequest &) {
            return PScriptedReply::json(500, R"({"code": "XX000", "message": "boom"})");
        });
        settingsReads = 0;
        // Both providers are invalidated so they load again under the failing route.
        m_container->invalidate(restaurantListProvider);
        m_container->invalidate(selectedRestaurantIdProvider);
        const auto failed = PTestWait::settle(m_container->future(restaurantListProvider));
        QVERIFY(PErrors::as<PPostgrestException>(failed.error));
        QTRY_COMPARE(m_container->read(selectedRestaurantIdProvider).kind(),
                     AsyncValue<std::optional<QString>>::Kind::Error);
        // 11 reads: the first attempt plus the ten retries.
        QCOMPARE(settingsReads, 11);
        // Two list requests in all: the one from the first part and one after the invalidation,
        // none retried.
        QCOMPARE(requestsTo("GET", "/rest/v1/restaurants"), 2);
        QTRY_VERIFY(m_container->read(restaurantNotifierProvider).hasError());
    }

private:
    // Rows for the given ids, owned by "user-1" and named e.g. "Restaurant a".
    static QByteArray rowsBody(const QStringList &ids)
    {
        QJsonArray rows;
        for (const QString &id : ids)
            rows.append(PFakeBackend::restaurantRow(id, QStringLiteral("user-1"), QStringLiteral("Restaurant ") + id));
        return QJsonDocument(rows).toJson(QJsonDocument::Compact);
    }

    void makeContainer(std::chrono::milliseconds timeout)
    {
        m_container = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = m_supabase,
                                  .prefs = m_prefs,
                                  .authState = PAuthState::authenticated,
                                  .overrides = {restaurantBootstrapTimeoutProvider.overrideWithValue(timeout)}},
            &m_log);
    }

    QString currentId() const
    {
        const auto current = m_container->read(restaurantNotifierProvider);
        // Empty while loading, on error, with no value, or when no restaurant is selected.
        if (current.isLoading() || current.hasError() || !current.value() || !*current.value())
            return {};
        return (**current.value()).id();
    }

    int requestsTo(const QByteArray &method, const QString &path) const
    {
        const QList<PRecordedRequest> requests = m_server->requests();
        // Counts recorded requests matching both method and path, e.g. GET on the restaurants
        // path.
        return int(std::count_if(requests.begin(), requests.end(), [&](const PRecordedRequest &request) {
            return request.method == method && request.path == path;
        }));
    }

    PTestLog m_log;
    std::unique_ptr<PScriptedHttpServer> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<PTestContainer> m_container;
};

P_TEST_GUILESS_MAIN(TestRestaurantListNotifier)
#include "test_restaurant_list_notifier.moc"
