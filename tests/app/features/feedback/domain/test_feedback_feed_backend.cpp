/*
 * Runs the feed, filter and saved-filter notifiers against a local development backend started
 * once for the whole test case, with rows seeded through its test hooks. Each test signs in a new
 * owner, creates its restaurants and seeds rows. It then builds a fresh provider container whose
 * subscriptions keep the feed and preset providers listened to. All requests go through one
 * recording transport, so a test can inspect the bodies sent to the feed function. Restaurant and
 * table repositories outside the container create the data the notifiers read, and databaseOrder
 * reads rows back over plain REST for comparison with the feed.
 */
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "platform/backend/auth_client.h"
#include "platform/errors/exceptions.h"

#include "app/features/feedback/feedback_test_support.h"
#include "support/devserver_launcher.h"
#include "support/recording_transport.h"
#include "support/test_main.h"

#include <QSet>
#include <QTest>

#include <algorithm>

using namespace PFeedbackTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Level = ParlivoLogger::Level;

// The feed and saved filters through their notifiers against the local backend, with rows seeded
// through its test hooks: a whole restaurant read by load-more, the table filter across a
// restaurant switch, saved filters saved, listed, applied and deleted, and a feedback deleted.
class TestFeedbackFeedBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Starts the backend once with auto-confirmed sign-ups and test hooks enabled; a failed start
    // aborts the test case with the launcher's error text.
    void initTestCase()
    {
        PDevServerLauncher::Options options;
        options.autoConfirm = true;
        options.testHooks = true;
        m_server = std::make_unique<PDevServerLauncher>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        PTestDataSourceSetup setup;
        setup.url = m_server->url();
        setup.anonKey = m_server->anonKey();
        // The factory hands back the same recording transport each time, so every request of the
        // data source lands in one record.
        setup.transportFactory = [transport = m_transport] { return transport; };
        m_supabase = PTestDataSource::make(setup, m_log.logger);
        m_prefs = makePrefs(m_log.logger);
        m_restaurants = std::make_unique<PRestaurantRepository>(m_supabase, m_log.logger);
        m_tables = std::make_unique<PQRCodeRepository>(m_supabase, m_log.logger);
    }

    // Clears captured log entries so the error count in the presets test covers that test alone.
    void init() { m_log.entries.clear(); }

    // Drops the subscriptions before the container that issued them.
    void cleanup()
    {
        m_subscriptions.clear();
        m_container.reset();
    }

    void cleanupTestCase()
    {
        // Runs cleanup too, then awaits the data source's dispose before releasing it, and stops
        // the server last.
        cleanup();
        m_restaurants.reset();
        m_tables.reset();
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        if (m_server)
            m_server->stop();
    }

    // Reads a whole restaurant through load-more and checks the feed neither skips nor repeats a
    // row and keeps the database's order.
    void loadMoreReadsAWholeRestaurant()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        const PUtcTimestamp base = PUtcTimestamp::now() - 1h;
        QJsonArray rows;
        // 260 rows: the first 80 share a second in runs of five (i/5 gives 16 distinct times), the
        // other 180 lie 100 seconds earlier, each one microsecond before the previous.
        for (int i = 0; i < 260; ++i) {
            // Runs of ties, and rows a microsecond apart.
            const PUtcTimestamp at = i < 80 ? base - std::chrono::seconds(i / 5) : base - 100s - std::chrono::microseconds(i);
            rows.append(QJsonObject{{"restaurant_id", restaurantId}, {"rating", 1 + i % 5}, {"created_at", at.toIsoString()}});
        }
        QCOMPARE(m_server->insertFeedback(rows).status, 201);
        makeContainer();
        FB_AWAIT(first, m_container->future(feedbackNotifierProvider));
        // The first page holds the feed's 20 rows.
        QCOMPARE(first.size(), 20);
        FeedbackNotifier &feed = m_container->notifier(feedbackNotifierProvider);
        int calls = 0;
        // The 30-call bound ends the loop should hasMore never turn false; the check after it then
        // fails.
        while (feed.hasMore() && calls < 30) {
            FB_AWAIT_DONE(feed.loadMore());
            ++calls;
        }
        QVERIFY(!feed.hasMore());
        QCOMPARE(calls, 13); // twelve full pages after the first, then the empty one
        const QList<FeedbackModel> list = *m_container->read(feedbackNotifierProvider).value();
        QStringList ids;
        for (const FeedbackModel &feedback : list)
            ids.append(feedback.id());
        // 260 distinct ids means no row was repeated or lost across pages, ties included.
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 260);
        // The order must match the table's created_at then id, both descending, as databaseOrder
        // reads it.
        QCOMPARE(ids, databaseOrder(restaurantId));
    }

    // The table filter belongs to one restaurant: switching restaurants clears it but keeps the
    // period, and no request for the new restaurant carries the old table.
    void aRestaurantSwitchClearsTheTableFilter()
    {
        QVERIFY(signInNewOwner());
        const QString first = createRestaurant(u"First"_s);
        const QString second = createRestaurant(u"Second"_s);
        FB_AWAIT(window, m_tables->createTable(first, u"Window"_s));
        QJsonArray rows;
        // Six rows in the first restaurant, two of them at the Window table, and three in the
        // second.
        for (int i = 0; i < 6; ++i)
            rows.append(QJsonObject{{"restaurant_id", first}, {"rating", 5},
                                    {"table_id", i < 2 ? QJsonValue(window.id()) : QJsonValue(QJsonValue::Null)}});
        for (int i = 0; i < 3; ++i)
            rows.append(QJsonObject{{"restaurant_id", second}, {"rating", 2}});
        QCOMPARE(m_server->insertFeedback(rows).status, 201);

        makeContainer();
        FB_AWAIT(all, m_container->future(feedbackNotifierProvider));
        QCOMPARE(all.size(), 6);
        FeedbackFiltersNotifier &filters = m_container->notifier(feedbackFiltersNotifierProvider);
        // With table, rating and period set, the feed holds the two Window rows.
        filters.setTableId(window.id());
        filters.setRating(FeedbackRatingScope::all);
        filters.setPeriod(FeedbackPeriodScope::last24h);
        FB_AWAIT(atWindow, m_container->future(feedbackNotifierProvider));
        QCOMPARE(atWindow.size(), 2);

        // Forgets earlier requests so the bodies checked below are those sent after the switch.
        m_transport->clear();
        FB_AWAIT_DONE(m_container->notifier(selectedRestaurantIdProvider).select(second));
        // Polls until the feed has taken up the second restaurant and then until it finishes
        // loading.
        QTRY_COMPARE(currentFeedRestaurant(), second);
        QTRY_VERIFY(!m_container->read(feedbackNotifierProvider).isLoading());
        QCOMPARE(m_container->read(feedbackNotifierProvider).value()->size(), 3);
        // The table filter is cleared while the period survives the switch.
        QCOMPARE(m_container->read(feedbackFiltersNotifierProvider).tableId, std::nullopt);
        QCOMPARE(m_container->read(feedbackFiltersNotifierProvider).period, FeedbackPeriodScope::last24h);
        // No page of the second restaurant was asked with the first one's table.
        int asked = 0;
        for (const QJsonObject &body : m_transport->bodies(u"/rest/v1/rpc/feedback_feed_page"_s)) {
            // Requests for the first restaurant are skipped; only those for the second must lack
            // the old table and the other filters.
            if (body.value(u"p_restaurant_id"_s).toString() != second)
                continue;
            ++asked;
            QVERIFY(body.value(u"p_table_id"_s).isNull());
            QVERIFY(body.value(u"p_category"_s).isNull());
            QVERIFY(body.value(u"p_rating"_s).isNull());
            QCOMPARE(body.value(u"p_polarity_scope"_s).toString(), u"all"_s);
        }
        // At least one request for the second restaurant must have gone out, or the loop checked
        // nothing.
        QVERIFY(asked >= 1);
    }

    // Saved filters through the presets notifier: names generated in sequence, a reload matching
    // what was saved, a preset applied with and without a table check, and deletes that succeed or
    // that the backend refuses.
    void presetsAreSavedListedAppliedAndDeleted()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        FB_AWAIT(patio, m_tables->createTable(restaurantId, u"Patio"_s));
        makeContainer();
        FB_AWAIT(none, m_container->future(feedbackFilterPresetsNotifierProvider));
        QVERIFY(none.isEmpty());
        FeedbackFilterPresetsNotifier &presets = m_container->notifier(feedbackFilterPresetsNotifierProvider);

        const FeedbackFiltersState patioIssues{.polarity = FeedbackPolarityScope::issueEvidence, .tableId = patio.id()};
        // A table id that no table of this restaurant has, to see how applying a preset treats a
        // missing table.
        const FeedbackFiltersState goneTable{.rating = FeedbackRatingScope::oneStar, .tableId = u"0b7e3f0e-0000-4000-8000-000000000000"_s};
        // Each generated name comes from the presets shown at that moment, giving Filter 1 and
        // then Filter 2.
        FB_AWAIT(one, presets.savePreset(nextGeneratedFilterName(currentPresets()), patioIssues));
        FB_AWAIT(two, presets.savePreset(nextGeneratedFilterName(currentPresets()), goneTable));
        QVERIFY(one && two);
        QCOMPARE(one->name(), u"Filter 1"_s);
        QCOMPARE(two->name(), u"Filter 2"_s);

        // What the backend holds, read again, is what the notifier shows.
        m_container->invalidate(feedbackFilterPresetsNotifierProvider);
        FB_AWAIT(reloaded, m_container->future(feedbackFilterPresetsNotifierProvider));
        QCOMPARE(reloaded, (QList<FeedbackFilterPreset>{*one, *two}));

        FB_AWAIT(tables, m_container->future(qrCodeNotifierProvider));
        FeedbackFiltersNotifier &filters = m_container->notifier(feedbackFiltersNotifierProvider);
        // With the table list and true as third argument, the Patio preset applies unchanged and
        // the result reports false.
        QCOMPARE(filters.applyPreset(reloaded.at(0).filters(), tables, true), FeedbackFiltersApplyResult{false});
        QCOMPARE(m_container->read(feedbackFiltersNotifierProvider), patioIssues);
        // The preset naming a table missing from the list applies without its table, and the
        // result reports true.
        QCOMPARE(filters.applyPreset(reloaded.at(1).filters(), tables, true), FeedbackFiltersApplyResult{true});
        QCOMPARE(m_container->read(feedbackFiltersNotifierProvider), goneTable.copyWith({.clearTableId = true}));
        // With no table list and false, the same preset applies as saved, table kept, and reports
        // false.
        QCOMPARE(filters.applyPreset(reloaded.at(1).filters(), {}, false), FeedbackFiltersApplyResult{false});
        QCOMPARE(m_container->read(feedbackFiltersNotifierProvider), goneTable);

        FB_AWAIT_DONE(presets.deletePreset(*one));
        QCOMPARE(currentPresets(), QList<FeedbackFilterPreset>{*two});

        // A delete the backend refuses is a failure, not a silent success.
        QCOMPARE(m_server->superuserSql(u"create policy keep_all on public.restaurant_feedback_filter_presets as "
                                        u"restrictive for delete to authenticated using (false)"_s),
                 QString());
        // Awaited while the policy lets no delete through; the policy is dropped before any check,
        // so a failing check cannot leave it in place for later tests.
        const auto refused = PTestWait::settle(presets.deletePreset(*two));
        QCOMPARE(m_server->superuserSql(u"drop policy keep_all on public.restaurant_feedback_filter_presets"_s), QString());
        QVERIFY2(refused.error, "a refused delete must fail");
        // The refused preset stays listed, and the failure is logged exactly once.
        QCOMPARE(currentPresets(), QList<FeedbackFilterPreset>{*two});
        QCOMPARE(m_log.countStartingWith(Level::Error, u"FeedbackFilterPresetsNotifier.deletePreset failed"_s), 1);
    }

    // Deleting a feedback removes the row, reloads the feed (the list stays on screen meanwhile) and
    // announces the change; one that is gone already fails and reloads and announces nothing.
    void deletingAFeedbackReloadsTheFeedAndAnnouncesIt()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        QJsonArray rows;
        for (int i = 0; i < 3; ++i)
            rows.append(QJsonObject{{"restaurant_id", restaurantId}, {"rating", 1 + i}});
        QCOMPARE(m_server->insertFeedback(rows).status, 201);
        makeContainer();
        FB_AWAIT(before, m_container->future(feedbackNotifierProvider));
        QCOMPARE(before.size(), 3);
        // The feed's first row is the one deleted; the other two must remain.
        const QString deleted = before.first().id();

        FeedbackRevisionNotifier &changes = m_container->notifier(feedbackRevisionProvider);
        FB_AWAIT_DONE(changes.deleteFeedback(deleted));
        // The revision moves to 1 after the first successful delete.
        QCOMPARE(m_container->read(feedbackRevisionProvider), quint64(1));
        const AsyncValue<QList<FeedbackModel>> reloading = m_container->read(feedbackNotifierProvider);
        // Refreshing rather than plain loading, since the previous list is kept during the reload.
        QVERIFY(reloading.isRefreshing());
        FB_AWAIT(after, m_container->future(feedbackNotifierProvider));
        QCOMPARE(after.size(), 2);
        QVERIFY(std::none_of(after.cbegin(), after.cend(), [&](const FeedbackModel &row) { return row.id() == deleted; }));

        // Deleting the same id again fails with the user-facing message, leaves the revision at 1
        // and starts no reload.
        const auto again = PTestWait::settle(changes.deleteFeedback(deleted));
        QVERIFY2(again.error, "deleting a row that is gone must fail");
        QCOMPARE(PErrors::asPException(again.error)->message(), u"Feedback could not be deleted."_s);
        QCOMPARE(m_container->read(feedbackRevisionProvider), quint64(1));
        QVERIFY(!m_container->read(feedbackNotifierProvider).isLoading());
    }

private:
    // Builds a fresh container with the test's logger, data source and preferences, retrying after
    // 1 ms so retried loads do not slow the test.
    void makeContainer()
    {
        ProviderContainerOptions options;
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        m_container = std::make_unique<ProviderContainer>(baseOverrides(m_log.logger, m_supabase, m_prefs), options);
        // Listening with empty callbacks keeps the feed and preset providers listened to for the
        // container's life; cleanup releases these subscriptions.
        m_subscriptions.push_back(std::make_unique<ProviderSubscription>(
            m_container->listen(feedbackNotifierProvider, [](const AsyncValue<QList<FeedbackModel>> &) {})));
        m_subscriptions.push_back(std::make_unique<ProviderSubscription>(m_container->listen(
            feedbackFilterPresetsNotifierProvider, [](const AsyncValue<QList<FeedbackFilterPreset>> &) {})));
    }

    // Empty while the presets have no value, as when loading or failed.
    QList<FeedbackFilterPreset> currentPresets()
    {
        const auto state = m_container->read(feedbackFilterPresetsNotifierProvider);
        return state.hasValue() ? *state.value() : QList<FeedbackFilterPreset>();
    }

    // Empty text until the feed has read a restaurant.
    QString currentFeedRestaurant()
    {
        return m_container->notifier(feedbackNotifierProvider).lastRestaurantId().value_or(QString());
    }

    // Reads the restaurant's ids over plain REST with the signed-in owner's token, ordered by
    // created_at then id, both descending; the limit of 1000 is above the 260 rows seeded.
    QStringList databaseOrder(const QString &restaurantId) const
    {
        const auto reply = m_server->rest(
            "GET", u"/rest/v1/feedbacks?select=id&restaurant_id=eq.%1&order=created_at.desc,id.desc&limit=1000"_s.arg(restaurantId).toUtf8(),
            {}, m_supabase->auth().currentSession()->accessToken);
        QStringList ids;
        for (const QJsonValue &row : reply.array())
            ids.append(row.toObject().value("id").toString());
        return ids;
    }

    // A new owner per test, from a unique email, keeps each test's restaurants and rows apart;
    // false when either the owner's creation or the sign-in fails.
    bool signInNewOwner()
    {
        const QString email = PDevServerLauncher::uniqueEmail(u"feed"_s);
        if (m_server->createOwner(email, u"secret-123"_s).isEmpty())
            return false;
        return !PTestWait::settle(m_supabase->auth().signInWithPassword(email, u"secret-123"_s)).error;
    }

    // Empty id when creation fails.
    QString createRestaurant(const QString &name)
    {
        const auto created = PTestWait::settle(m_restaurants->createRestaurant(name));
        return created.error ? QString() : created.value->id();
    }

    std::unique_ptr<PDevServerLauncher> m_server;
    // Built with the test object, before initTestCase hands it to the transport factory.
    std::shared_ptr<PRecordingTransport> m_transport = std::make_shared<PRecordingTransport>();
    LogCapture m_log;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<PRestaurantRepository> m_restaurants;
    std::unique_ptr<PQRCodeRepository> m_tables;
    std::vector<std::unique_ptr<ProviderSubscription>> m_subscriptions;
    std::unique_ptr<ProviderContainer> m_container;
};

P_TEST_GUILESS_MAIN(TestFeedbackFeedBackend)
#include "test_feedback_feed_backend.moc"
