/*
 * Drives FeedbackNotifier and FeedbackFiltersNotifier inside a ProviderContainer whose feed
 * requests go to a PScriptedHttpServer route on feedPath. init builds a fresh server, signed-in
 * data source and prefs for each test and resets the shared clock. Each test then installs its
 * route before makeContainer, which overrides the restaurant providers and the clock and keeps a
 * listener attached. Assertions read the JSON bodies the server recorded, with their p_*
 * arguments, together with the provider's AsyncValue and the notifier's paging flags. cleanup
 * tears everything down in the reverse order of creation.
 */
#include "app/features/feedback/data/feedback_repository.h"
#include "app/features/feedback/domain/feedback_providers.h"

#include "app/features/feedback/feedback_test_support.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace PFeedbackTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Reduces a feed to its ids so whole pages compare as one list.
QStringList idsOf(const QList<FeedbackModel> &feedback)
{
    QStringList ids;
    for (const FeedbackModel &row : feedback)
        ids.append(row.id());
    return ids;
}

// Builds prefix+i for i from `from` up to but excluding from+count; ("f-", 0, 3) gives f-0, f-1,
// f-2.
QStringList expectedIds(const QString &prefix, int from, int count)
{
    QStringList ids;
    for (int i = from; i < from + count; ++i)
        ids.append(prefix + QString::number(i));
    return ids;
}

} // namespace

// The feed notifier against a scripted backend: first page, load-more until a short page, the
// mapping of filters to the feed function, the table filter across a restaurant switch, and pages
// that arrive late (after a filter change, a refresh or another page) being dropped.
class TestFeedbackNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The clock override reads through m_now, so writing it here, or later in a test, changes the
    // time the notifier sees; its fraction has microseconds so that p_since can be checked for
    // keeping them.
    void init()
    {
        m_log.entries.clear();
        m_server = std::make_unique<PScriptedHttpServer>();
        m_supabase = makeSignedInDataSource(m_server->url(), u"user-1"_s, m_log.logger);
        m_prefs = makePrefs(m_log.logger);
        *m_now = PUtcTimestamp::parse(u"2026-03-10T12:00:00.000250Z").value();
    }

    // The subscription goes before the container it listens to, and the data source's dispose is
    // awaited before the data source and server are released.
    void cleanup()
    {
        m_subscription.reset();
        m_container.reset();
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        m_server.reset();
    }

    // Retry is off, so a failed feed is not reloaded on its own (see aFailedFirstPageStaysFailed),
    // and neither provider is auto-disposed, so state such as filters outlives its listeners.
    void providerDefaults()
    {
        QVERIFY(feedbackNotifierProvider.retry().isOff());
        QVERIFY(!feedbackNotifierProvider.isAutoDispose());
        QVERIFY(!feedbackFiltersNotifierProvider.isAutoDispose());
    }

    // With no current restaurant, the first load and loadMore both finish without a single
    // request.
    void withoutRestaurantTheFeedIsEmptyAndNothingIsSent()
    {
        makeContainer(std::nullopt);
        FB_AWAIT(list, m_container->future(feedbackNotifierProvider));
        QVERIFY(list.isEmpty());
        FB_AWAIT_DONE(notifier().loadMore());
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(!notifier().lastRestaurantId());
    }

    // With 27 rows the first page is f-0..f-19; loadMore asks from the cursor f-19, gets the 7
    // left (27 - 20), and that short page turns hasMore off.
    void loadMoreAppendsUntilAShortPage()
    {
        servePages(u"f-"_s, 27);
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        QCOMPARE(idsOf(first), expectedIds(u"f-"_s, 0, 20));
        QVERIFY(notifier().hasMore());

        FB_AWAIT_DONE(notifier().loadMore());
        QCOMPARE(idsOf(currentList()), expectedIds(u"f-"_s, 0, 27));
        QVERIFY(!notifier().hasMore());
        QVERIFY(!notifier().isLoadingMore());
        const QJsonObject second = m_server->lastRequest().json().object();
        QCOMPARE(second.value("p_cursor_id").toString(), u"f-19"_s);
        // The cursor carries the last row's created_at in the repository's ISO form as well as its
        // id.
        QCOMPARE(second.value("p_cursor_created_at").toString(), PFeedbackRepository::isoText(currentList().at(19).createdAt()));

        // With hasMore off, a further loadMore sends nothing, so the count stays at 2.
        FB_AWAIT_DONE(notifier().loadMore());
        QCOMPARE(m_server->requestCount(), 2);
    }

    // A first page of 5 still leaves hasMore on; only the next loadMore, which gets an empty page
    // (from 5, min(20, 5-5) = 0), ends paging without changing the state.
    void aShortFirstPageEndsPagingOnlyAtTheNextLoadMore()
    {
        servePages(u"f-"_s, 5);
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        QCOMPARE(first.size(), 5);
        QVERIFY(notifier().hasMore());
        const AsyncValue<QList<FeedbackModel>> before = m_container->read(feedbackNotifierProvider);
        FB_AWAIT_DONE(notifier().loadMore());
        QCOMPARE(m_server->requestCount(), 2);
        QVERIFY(!notifier().hasMore());
        QCOMPARE(m_container->read(feedbackNotifierProvider), before);
    }

    // The second call comes while the first is still loading, so only one load-more request is
    // made and the list grows by exactly one page, 20 to 40.
    void twoQuickLoadMoreCallsMakeOneRequest()
    {
        servePages(u"f-"_s, 60);
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        QCoro::Task<void> one = notifier().loadMore();
        QVERIFY(notifier().isLoadingMore());
        QCoro::Task<void> two = notifier().loadMore();
        FB_AWAIT_DONE(std::move(one));
        FB_AWAIT_DONE(std::move(two));
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(currentList().size(), 40);
    }

    // Setting filters rebuilds the feed from its first page. The category, polarity scope, rating
    // number and table go into the body as they are. last24h becomes p_since, the clock minus 24
    // hours with its microseconds kept. The cursor is null because this is a first page.
    void filtersBecomeTheFunctionsArguments()
    {
        servePages(u"f-"_s, 60);
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        FeedbackFiltersNotifier &filters = m_container->notifier(feedbackFiltersNotifierProvider);
        filters.setCategory(FeedbackFilter::drinks);
        filters.setPolarity(FeedbackPolarityScope::negativeOnly);
        filters.setRating(FeedbackRatingScope::twoStars);
        filters.setTableId(u"t-1"_s);
        filters.setPeriod(FeedbackPeriodScope::last24h);
        FB_AWAIT(filtered, m_container->future(feedbackNotifierProvider));
        QJsonObject body = m_server->lastRequest().json().object();
        QCOMPARE(body.value("p_category").toString(), u"drinks"_s);
        QCOMPARE(body.value("p_polarity_scope").toString(), u"negativeOnly"_s);
        QCOMPARE(body.value("p_rating").toInt(), 2);
        QCOMPARE(body.value("p_table_id").toString(), u"t-1"_s);
        QCOMPARE(body.value("p_since").toString(), u"2026-03-09T12:00:00.000250Z"_s);
        QVERIFY(body.value("p_cursor_id").isNull());

        // An hour later the next page counts its period from then; the table filter is sent too.
        *m_now = *m_now + 1h;
        FB_AWAIT_DONE(notifier().loadMore());
        body = m_server->lastRequest().json().object();
        QCOMPARE(body.value("p_since").toString(), u"2026-03-09T13:00:00.000250Z"_s);
        QCOMPARE(body.value("p_table_id").toString(), u"t-1"_s);
        QCOMPARE(body.value("p_cursor_id").toString(), u"f-19"_s);

        // Setting a filter to its current value loads nothing.
        const int requests = m_server->requestCount();
        // An unchanged value must not rebuild the feed, so the request count stays the same.
        filters.setRating(FeedbackRatingScope::twoStars);
        QTest::qWait(50); // a fixed wait: nothing is loaded in it
        QCOMPARE(m_server->requestCount(), requests);
    }

    // While restaurantNotifierProvider already says r-2, the filters still hold t-1 until
    // selectedRestaurantIdProvider changes too. The check is that every request from then on
    // carries r-2 and a null table id, yet keeps the polarity scope.
    void restaurantSwitchSendsNoTableOfTheOldRestaurant()
    {
        servePages(u"f-"_s, 60);
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        FeedbackFiltersNotifier &filters = m_container->notifier(feedbackFiltersNotifierProvider);
        filters.setTableId(u"t-1"_s);
        filters.setPolarity(FeedbackPolarityScope::positiveOnly);
        FB_AWAIT(withTable, m_container->future(feedbackNotifierProvider));
        QCOMPARE(m_server->lastRequest().json().object().value("p_table_id").toString(), u"t-1"_s);
        const int before = m_server->requestCount();

        // The current restaurant changes before the filters notifier hears of the new selection.
        setRestaurant(restaurant(u"r-2"_s));
        FB_AWAIT(second, m_container->future(feedbackNotifierProvider));
        QCOMPARE(m_container->read(feedbackFiltersNotifierProvider).tableId, std::optional(u"t-1"_s));
        // Once the selection changes, the filters reset tableId but keep the other filters.
        setSelectedId(u"r-2"_s);
        QCOMPARE(m_container->read(feedbackFiltersNotifierProvider).tableId, std::nullopt);
        QCOMPARE(m_container->read(feedbackFiltersNotifierProvider).polarity, FeedbackPolarityScope::positiveOnly);
        QTRY_VERIFY(!m_container->read(feedbackNotifierProvider).isLoading());
        QVERIFY(m_server->requestCount() > before);
        const QList<PRecordedRequest> requests = m_server->requests();
        for (qsizetype i = before; i < requests.size(); ++i) {
            const QJsonObject body = requests.at(i).json().object();
            QCOMPARE(body.value("p_restaurant_id").toString(), u"r-2"_s);
            QVERIFY(body.value("p_table_id").isNull());
            QCOMPARE(body.value("p_polarity_scope").toString(), u"positiveOnly"_s);
        }
        // lastRestaurantId follows the restaurant the requests were sent for.
        QCOMPARE(notifier().lastRestaurantId(), std::optional(u"r-2"_s));

        // A table chosen in the new restaurant is sent again.
        filters.setTableId(u"t-9"_s);
        FB_AWAIT(third, m_container->future(feedbackNotifierProvider));
        QCOMPARE(m_server->lastRequest().json().object().value("p_table_id").toString(), u"t-9"_s);
    }

    // A load-more page that arrives after a filter change must not be appended to the rebuilt
    // list.
    void aPageArrivingAfterAFilterChangeIsDropped()
    {
        // First pages answer at once; later pages wait until released.
        m_server->route("POST", feedPath, [](const PRecordedRequest &request) {
            const QJsonObject body = request.json().object();
            const bool later = !body.value("p_cursor_id").isNull();
            const QString prefix = body.value("p_polarity_scope").toString() == u"all" ? u"a-"_s : u"n-"_s;
            PScriptedReply reply = PScriptedReply::json(200, feedPage(prefix, u"r-1"_s, 20, later ? 20 : 0));
            reply.holdUntilReleased = later;
            return reply;
        });
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        QCoro::Task<void> loading = notifier().loadMore();
        // The load-more request is held by the server before the filter changes, so its reply is
        // certain to arrive late.
        QVERIFY(m_server->waitForRequests(2));
        m_container->notifier(feedbackFiltersNotifierProvider).setPolarity(FeedbackPolarityScope::negativeOnly);
        FB_AWAIT(changed, m_container->future(feedbackNotifierProvider));
        QCOMPARE(idsOf(changed), expectedIds(u"n-"_s, 0, 20));
        m_server->releaseHeld();
        FB_AWAIT_DONE(std::move(loading));
        // The released a- page was dropped: the list is still the n- first page, paging continues
        // and the loading flag is cleared.
        QCOMPARE(idsOf(currentList()), expectedIds(u"n-"_s, 0, 20));
        QVERIFY(notifier().hasMore());
        QVERIFY(!notifier().isLoadingMore());
    }

    // A late page is short, which would normally end paging; the test checks that neither its rows
    // nor its end-of-feed mark are taken while a refresh is under way.
    void aShortPageArrivingDuringARefreshNeitherLandsNorEndsPaging()
    {
        // The load-more page (7 rows, the last) is held; the refreshed first page comes a little later.
        int firstPages = 0;
        m_server->route("POST", feedPath, [&firstPages](const PRecordedRequest &request) {
            const bool later = !request.json().object().value("p_cursor_id").isNull();
            if (later) {
                PScriptedReply reply = PScriptedReply::json(200, feedPage(u"old-"_s, u"r-1"_s, 7, 20));
                reply.holdUntilReleased = true;
                return reply;
            }
            ++firstPages;
            PScriptedReply reply =
                PScriptedReply::json(200, feedPage(firstPages == 1 ? u"old-"_s : u"new-"_s, u"r-1"_s, 20));
            // The delay makes the refreshed first page arrive after the held page has been
            // released.
            reply.headerDelayMs = firstPages == 1 ? 0 : 1500;
            return reply;
        });
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        QCoro::Task<void> loading = notifier().loadMore();
        QVERIFY(m_server->waitForRequests(2));
        QCoro::Task<std::optional<FeedbackRefreshOutcome>> refreshing = notifier().refresh();
        QVERIFY(m_server->waitForRequests(3));
        // While the refresh runs the previous list stays on screen.
        QVERIFY(m_container->read(feedbackNotifierProvider).isRefreshing());
        m_server->releaseHeld();
        FB_AWAIT_DONE(std::move(loading));
        // After the held page settles, the state still shows the old first page with hasMore on.
        QCOMPARE(idsOf(*m_container->read(feedbackNotifierProvider).value()), expectedIds(u"old-"_s, 0, 20));
        QVERIFY(notifier().hasMore());
        FB_AWAIT(outcome, std::move(refreshing));
        QCOMPARE(idsOf(currentList()), expectedIds(u"new-"_s, 0, 20));
        QVERIFY(notifier().hasMore());
        // Measured against the list held when it began (the first page: the later one was late).
        QVERIFY(outcome);
        QCOMPARE(outcome->newRows, 20);
        QVERIFY(outcome->atLeast);
    }

    // What a refresh brought, measured against the list held before it: the new first page's rows
    // that list did not hold; a whole full page of them may be only the first of more.
    void aRefreshTellsWhatCame_data()
    {
        QTest::addColumn<QStringList>("before"); // the first page's ids, then the refreshed one's
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("newRows");
        QTest::addColumn<bool>("atLeast");
        const QStringList old = expectedIds(u"f-"_s, 0, 20);
        QTest::newRow("nothing new") << old << old << 0 << false;
        // Three new ids on top of the first 17 old ones give 3 new rows; a page that is not wholly
        // new is not "at least".
        QTest::newRow("three new at the top") << old << expectedIds(u"n-"_s, 0, 3) + old.mid(0, 17) << 3 << false;
        QTest::newRow("a whole page new: at least") << old << expectedIds(u"n-"_s, 0, 20) << 20 << true;
        // 18 of the old ids and no new ones count 0, so rows that disappeared are not counted.
        QTest::newRow("rows that went count for nothing") << old << old.mid(2) << 0 << false;
        // With an empty first page, all 5 are new, but a page that is not full is not "at least".
        QTest::newRow("a short list, all new") << QStringList() << expectedIds(u"n-"_s, 0, 5) << 5 << false;
        QTest::newRow("the only new row of a short list") << expectedIds(u"f-"_s, 0, 4)
                                                           << expectedIds(u"n-"_s, 0, 1) + expectedIds(u"f-"_s, 0, 4) << 1
                                                           << false;
    }
    // The first request gets `before` and every later one gets `after`; created_at falls by one
    // second per index, so the ids stay newest first in the order listed.
    void aRefreshTellsWhatCame()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, newRows);
        QFETCH(bool, atLeast);
        int pages = 0;
        m_server->route("POST", feedPath, [&](const PRecordedRequest &) {
            const QStringList &ids = pages++ == 0 ? before : after;
            QJsonArray rows;
            for (qsizetype i = 0; i < ids.size(); ++i) {
                const PUtcTimestamp time = PUtcTimestamp::parse(u"2026-01-01T00:00:00Z").value() - std::chrono::seconds(i);
                rows.append(feedRow(ids.at(i), u"r-1"_s, time.toIsoString()));
            }
            return PScriptedReply::json(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
        });
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        QCOMPARE(idsOf(first), before);
        FB_AWAIT(outcome, notifier().refresh());
        QCOMPARE(idsOf(currentList()), after);
        QVERIFY(outcome);
        QCOMPARE(outcome->newRows, newRows);
        QCOMPARE(outcome->atLeast, atLeast);
    }

    // A refresh whose page fails tells nothing of what came: the state shows the failure.
    void aFailedRefreshTellsNothing()
    {
        // The first page succeeds and the refresh receives a 500 with an error body in PostgREST
        // style.
        int pages = 0;
        m_server->route("POST", feedPath, [&pages](const PRecordedRequest &) {
            if (pages++ == 0)
                return PScriptedReply::json(200, feedPage(u"f-"_s, u"r-1"_s, 20));
            return PScriptedReply::json(500, R"({"code":"57014","message":"canceling statement","details":null,"hint":null})");
        });
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        FB_AWAIT(outcome, notifier().refresh());
        // The outcome is nullopt rather than zero new rows, and the state holds the error.
        QVERIFY(!outcome);
        QVERIFY(m_container->read(feedbackNotifierProvider).hasError());
    }

    // Only request 2, the first load-more, fails. A failed page must leave the list and paging as
    // they were and must not move the cursor.
    void aFailedLoadMoreKeepsTheListAndTriesTheSamePageAgain()
    {
        int calls = 0;
        m_server->route("POST", feedPath, [&calls](const PRecordedRequest &request) {
            ++calls;
            const bool later = !request.json().object().value("p_cursor_id").isNull();
            if (later && calls == 2)
                return PScriptedReply::json(500, R"({"code":"57014","message":"canceling statement","details":null,"hint":null})");
            return PScriptedReply::json(200, feedPage(u"f-"_s, u"r-1"_s, 20, later ? 20 : 0));
        });
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        const auto failed = PTestWait::settle(notifier().loadMore());
        QVERIFY2(PErrors::as<PPostgrestException>(failed.error), describe(failed.error).constData());
        QVERIFY(!notifier().isLoadingMore());
        QVERIFY(notifier().hasMore());
        QCOMPARE(currentList().size(), 20);
        FB_AWAIT_DONE(notifier().loadMore());
        // The retry's body equals the failed one's, so the cursor did not move.
        QCOMPARE(m_server->requests().at(1).json(), m_server->requests().at(2).json());
        QCOMPARE(currentList().size(), 40);
    }

    // rating given as text makes parsing fail with a PTypeError instead of a network error.
    void aFailedFirstPageStaysFailed()
    {
        m_server->route("POST", feedPath, [](const PRecordedRequest &) {
            return PScriptedReply::json(200, R"([{"id":"f-1","restaurant_id":"r-1","rating":"five","created_at":"2026-01-01T00:00:00Z"}])");
        });
        makeContainer(restaurant(u"r-1"_s));
        const auto settled = PTestWait::settle(m_container->future(feedbackNotifierProvider));
        QVERIFY2(PErrors::as<PTypeError>(settled.error), describe(settled.error).constData());
        // With retry off the one failed request stays the only one, and the error remains the
        // state.
        QTest::qWait(300); // a fixed wait: the failed page is not tried again in it
        QCOMPARE(m_server->requestCount(), 1);
        QVERIFY(m_container->read(feedbackNotifierProvider).hasError());
    }

private:
    // The clock lambda holds its own copy of the shared pointer, so it stays valid and reads the
    // current value of *m_now on every call.
    void makeContainer(const std::optional<RestaurantModel> &current)
    {
        std::vector<ProviderOverride> overrides = settableRestaurantOverrides(m_log.logger, m_supabase, m_prefs, current);
        const std::shared_ptr<PUtcTimestamp> now = m_now;
        overrides.push_back(clockProvider.overrideWithValue([now] { return *now; }));
        m_container = std::make_unique<ProviderContainer>(std::move(overrides));
        // Watched, as the feed page does, so that changes rebuild it at once.
        m_subscription = std::make_unique<ProviderSubscription>(
            m_container->listen(feedbackNotifierProvider, [](const AsyncValue<QList<FeedbackModel>> &) {}));
    }

    // Pages of a feed of `total` rows, answered by the cursor's position.
    void servePages(const QString &prefix, int total)
    {
        // The id suffix after the prefix of a non-null cursor gives the next start: cursor f-19
        // means from 20, and with total 27 the count is min(20, 7) = 7. Starting at or past total
        // yields an empty page. The restaurant id is echoed from the request.
        m_server->route("POST", feedPath, [prefix, total](const PRecordedRequest &request) {
            const QJsonObject body = request.json().object();
            int from = 0;
            if (!body.value("p_cursor_id").isNull())
                from = body.value("p_cursor_id").toString().mid(prefix.size()).toInt() + 1;
            const int count = std::max(0, std::min(20, total - from));
            return PScriptedReply::json(200, feedPage(prefix, body.value("p_restaurant_id").toString(), count, from));
        });
    }

    // Sets the current restaurant directly, separately from the selected id, so a test can change
    // the two providers in either order.
    void setRestaurant(const std::optional<RestaurantModel> &current)
    {
        m_container->notifier(restaurantNotifierProvider)
            .setState(AsyncValue<std::optional<RestaurantModel>>::data(current));
    }

    // Sets the selected id on its own; this is what makes the filters notifier drop its table.
    void setSelectedId(const QString &id)
    {
        m_container->notifier(selectedRestaurantIdProvider).setState(AsyncValue<std::optional<QString>>::data(id));
    }

    FeedbackNotifier &notifier() { return m_container->notifier(feedbackNotifierProvider); }

    // Returns an empty list while the state is loading or has no value, so a check made before a
    // load settles never sees a stale list.
    QList<FeedbackModel> currentList()
    {
        const auto state = m_container->read(feedbackNotifierProvider);
        return state.hasValue() && !state.isLoading() ? *state.value() : QList<FeedbackModel>();
    }

    LogCapture m_log;
    // Shared with the clock override made in makeContainer, and reset by init before each test.
    std::shared_ptr<PUtcTimestamp> m_now = std::make_shared<PUtcTimestamp>();
    std::unique_ptr<PScriptedHttpServer> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<ProviderSubscription> m_subscription;
    std::unique_ptr<ProviderContainer> m_container;
};

// The class is declared in this .cpp file, so its Q_OBJECT code comes from the moc file included
// after the main macro.
P_TEST_GUILESS_MAIN(TestFeedbackNotifier)
#include "test_feedback_notifier.moc"
