/*
 * Drives the AI insights providers through a provider container against the local backend: the
 * summary list, the running week's status, the weekly trigger, summary deletion and the detail
 * lookup. Each test first seeds the backend through its hooks. It signs in a fresh owner, with or
 * without a restaurant, and writes summary rows, feedback or scripted function replies. Only then
 * does it call makeContainer, so the first load sees that data and the clock reads a fixed
 * Wednesday noon. Results are awaited from provider futures, or read at once to catch loading and
 * refreshing states mid-flight.
 */
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/insights/insights_local_backend.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimeZone>

using namespace PInsightsTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// The AI insights list, the running week's status, the trigger and the detail through the
// container, against the local backend.
class TestAIInsightsProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test uses this one server, so a failed start stops the run with the server's own error
    // text.
    void initTestCase() { QVERIFY2(m_backend.start(), qPrintable(m_backend.server->errorString())); }

    // Each test starts with an empty log, so its checks see only its own entries.
    void init() { m_backend.log.entries.clear(); }

    void cleanup()
    {
        // The subscriptions were made through the container, so they are dropped before the
        // container is reset.
        m_subscriptions.clear();
        m_container.reset();
    }

    void cleanupTestCase()
    {
        // The last test's subscriptions and container are gone before the backend they talk to
        // stops.
        cleanup();
        m_backend.stop();
    }

    void withoutARestaurantEverythingIsEmpty()
    {
        // The owner is signed in but gets no restaurant, so every provider below has no current
        // restaurant to work on.
        const QString email = PDevServerLauncher::uniqueEmail(u"insights"_s);
        QVERIFY(!m_backend.server->createOwner(email, u"secret-123"_s).isEmpty());
        QR_AWAIT_DONE(m_backend.supabase->auth().signInWithPassword(email, u"secret-123"_s));
        makeContainer();
        QR_AWAIT(list, m_container->future(aiInsightsNotifierProvider));
        QVERIFY(list.isEmpty());
        QR_AWAIT(status, m_container->future(currentWeeklySummaryStatusProvider));
        QVERIFY(!status.period && !status.currentSummary && !status.hasNewFeedback);
        QR_AWAIT(detail, m_container->future(aiSummaryDetailNotifierProvider(u"anything"_s)));
        QVERIFY(!detail);
        // Nothing to delete a summary from: the deletion fails and announces nothing.
        const auto deleting = PTestWait::settle(m_container->notifier(aiSummariesRevisionProvider).deleteSummary(u"anything"_s));
        QVERIFY(deleting.error);
        QCOMPARE(PErrors::asPException(deleting.error)->message(), u"No restaurant selected."_s);
        // The failed deletion leaves the revision at its starting value of 0.
        QCOMPARE(m_container->read(aiSummariesRevisionProvider), quint64(0));
    }

    // The running week's summary stores feedback_count, and the test writes feedbackInPeriod rows
    // into the period. If the stored count is 7 and 7 rows are written, there is no new feedback.
    // If it is 7 and 8 rows are written, there is. A null count means no count was made, so the
    // status reports new feedback even with 0 rows.
    void statusFollowsTheRunningWeeksFeedback_data()
    {
        QTest::addColumn<QJsonValue>("feedbackCount");
        QTest::addColumn<int>("feedbackInPeriod");
        QTest::addColumn<bool>("hasNewFeedback");
        QTest::newRow("7 of 7") << QJsonValue(7) << 7 << false;
        QTest::newRow("7, now 8") << QJsonValue(7) << 8 << true;
        QTest::newRow("no count made") << QJsonValue(QJsonValue::Null) << 0 << true;
    }
    void statusFollowsTheRunningWeeksFeedback()
    {
        QFETCH(QJsonValue, feedbackCount);
        QFETCH(int, feedbackInPeriod);
        QFETCH(bool, hasNewFeedback);
        // Each row runs with a fresh owner and restaurant, so the rows of earlier data rows never
        // mix in.
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QJsonObject current = summaryRow(restaurantId, u"current_weekly"_s, runningWeekStart);
        current.insert(u"feedback_count"_s, feedbackCount);
        const QStringList ids = m_backend.insertSummaries(
            {current, summaryRow(restaurantId, u"weekly"_s, runningWeekStart.addDays(-7))});
        QCOMPARE(ids.size(), 2);
        QJsonArray feedback;
        // Row i is dated i+1 hours before Wednesday noon, so even 8 rows reach back only to 04:00
        // Wednesday, well inside the week. The row added after the loop lies one minute before
        // Monday 09:00.
        for (int i = 0; i < feedbackInPeriod; ++i)
            feedback.append(QJsonObject{{u"restaurant_id"_s, restaurantId}, {u"rating"_s, 5},
                                        {u"created_at"_s, wednesdayNoon.addSecs(-3600 * (i + 1)).toString(Qt::ISODateWithMs)}});
        // Before the period: not counted.
        feedback.append(QJsonObject{{u"restaurant_id"_s, restaurantId}, {u"rating"_s, 1},
                                    {u"created_at"_s, u"2026-12-14T08:59:00Z"_s}});
        QCOMPARE(m_backend.server->insertFeedback(feedback).status, 201);

        // The container is made only after seeding, so its first load already holds both summaries
        // and the feedback.
        makeContainer();
        QR_AWAIT(list, m_container->future(aiInsightsNotifierProvider));
        QCOMPARE(idsOf(list), ids);
        QR_AWAIT(status, m_container->future(currentWeeklySummaryStatusProvider));
        QVERIFY(status.period);
        // The clock is Wednesday 16 December, so the running week's key is Monday 14 December.
        QCOMPARE(status.period->startDateKey(), u"2026-12-14"_s);
        QVERIFY(status.currentSummary);
        QCOMPARE(status.currentSummary->id(), ids.first());
        QCOMPARE(status.hasNewFeedback, hasNewFeedback);
    }

    void triggerGoesThroughLoadingToItsOutcome()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        makeContainer();
        QR_AWAIT(initial, m_container->future(weeklySummaryTriggerNotifierProvider));
        QVERIFY(!initial);

        QCOMPARE(m_backend.server
                     ->scriptFunction(u"summary-generate-weekly-trigger"_s,
                                      QJsonObject{{u"delayMs"_s, 200}, {u"body"_s, QJsonObject{{u"generatedCount"_s, 1}}}})
                     .status,
                 201);
        auto &trigger = m_container->notifier(weeklySummaryTriggerNotifierProvider);
        // The returned future is kept but not awaited yet, so the notifier can be read while the
        // request is still pending.
        auto running = trigger.trigger(restaurantId);
        QVERIFY(m_container->read(weeklySummaryTriggerNotifierProvider).isLoading());
        QR_AWAIT(result, std::move(running));
        QCOMPARE(result.generatedCount, 1);
        const auto done = m_container->read(weeklySummaryTriggerNotifierProvider);
        // After the reply the state holds a non-empty result that matches the awaited one.
        QVERIFY(done.hasValue() && *done.value());
        QCOMPARE((*done.value())->generatedCount, 1);

        QCOMPARE(m_backend.server->scriptFunction(u"summary-generate-weekly-trigger"_s,
                                                  QJsonObject{{u"status"_s, 500}, {u"body"_s, u"down"_s}})
                     .status,
                 201);
        // settle waits for the future and keeps its error instead of failing the test, so the
        // notifier's state can be checked next.
        const auto failed = PTestWait::settle(trigger.trigger(restaurantId));
        QVERIFY(failed.error);
        const auto state = m_container->read(weeklySummaryTriggerNotifierProvider);
        QVERIFY(state.hasError());
        QCOMPARE(PErrors::asPException(state.error())->message(), u"Failed to trigger weekly summary generation: down"_s);
    }

    // A feedback deleted on the feed is announced there; the summaries reload, since what they
    // count as new feedback changed, and the list stays on screen until the new one arrives.
    void aDeletedFeedbackReloadsTheSummaries()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        // Only one summary exists when the container first loads; the second is written
        // afterwards, so only a reload can bring it in.
        const QStringList first = m_backend.insertSummaries({summaryRow(restaurantId, u"weekly"_s, runningWeekStart.addDays(-7))});
        QCOMPARE(first.size(), 1);
        makeContainer();
        QR_AWAIT(before, m_container->future(aiInsightsNotifierProvider));
        QCOMPARE(idsOf(before), first);

        const QStringList second =
            m_backend.insertSummaries({summaryRow(restaurantId, u"weekly"_s, runningWeekStart.addDays(-14))});
        QCOMPARE(second.size(), 1);
        // Advancing the feedback revision is how a deleted feedback is announced, and the
        // summaries provider reloads on it.
        m_container->notifier(feedbackRevisionProvider).advance();
        // Read right after the advance: the list is refreshing but still holds the one summary it
        // had.
        const AsyncValue<QList<AISummaryModel>> reloading = m_container->read(aiInsightsNotifierProvider);
        QVERIFY(reloading.isRefreshing());
        QCOMPARE(idsOf(*reloading.value()), first);
        QR_AWAIT(after, m_container->future(aiInsightsNotifierProvider));
        // The second summary's week is older, so it is listed after the first.
        QCOMPARE(idsOf(after), first + second);
    }

    // Deleting a summary removes it in the current restaurant, reloads the list (which stays on
    // screen meanwhile) and that summary's detail, and announces the change; one that is gone
    // already fails and reloads and announces nothing.
    void deletingASummaryReloadsWhatShowsIt()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        // Two weeks in the past, newest first; the test deletes the newer one.
        const QStringList ids = m_backend.insertSummaries({summaryRow(restaurantId, u"weekly"_s, runningWeekStart.addDays(-7)),
                                                           summaryRow(restaurantId, u"weekly"_s, runningWeekStart.addDays(-14))});
        QCOMPARE(ids.size(), 2);
        makeContainer();
        QR_AWAIT(before, m_container->future(aiInsightsNotifierProvider));
        QCOMPARE(idsOf(before), ids);
        // A listener on the first summary's detail, held until cleanup, makes that detail one that
        // is being shown when the deletion reloads it.
        m_subscriptions.push_back(std::make_unique<ProviderSubscription>(
            m_container->listen(aiSummaryDetailNotifierProvider(ids.first()), [](const auto &) {})));
        QR_AWAIT(shown, m_container->future(aiSummaryDetailNotifierProvider(ids.first())));
        QVERIFY(shown);

        AISummariesRevisionNotifier &changes = m_container->notifier(aiSummariesRevisionProvider);
        QR_AWAIT_DONE(changes.deleteSummary(ids.first()));
        // The successful deletion advances the revision from 0 to 1.
        QCOMPARE(m_container->read(aiSummariesRevisionProvider), quint64(1));
        const AsyncValue<QList<AISummaryModel>> reloading = m_container->read(aiInsightsNotifierProvider);
        QVERIFY(reloading.isRefreshing());
        QCOMPARE(idsOf(*reloading.value()), ids);
        QR_AWAIT(after, m_container->future(aiInsightsNotifierProvider));
        QCOMPARE(idsOf(after), QStringList{ids.last()});
        QR_AWAIT(gone, m_container->future(aiSummaryDetailNotifierProvider(ids.first())));
        QVERIFY(!gone);

        // The same id again: the revision stays at 1 and the list is not loading, so the failed
        // deletion reloads and announces nothing.
        const auto again = PTestWait::settle(changes.deleteSummary(ids.first()));
        QVERIFY2(again.error, "deleting a summary that is gone must fail");
        QCOMPARE(PErrors::asPException(again.error)->message(), u"Summary could not be deleted."_s);
        QCOMPARE(m_container->read(aiSummariesRevisionProvider), quint64(1));
        QVERIFY(!m_container->read(aiInsightsNotifierProvider).isLoading());
    }

    void detailOfOneSummary()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const QStringList ids = m_backend.insertSummaries({summaryRow(restaurantId, u"weekly"_s, QDate(2026, 12, 7)),
                                                           summaryRow(restaurantId, u"monthly"_s, QDate(2026, 11, 1))});
        QCOMPARE(ids.size(), 2);
        makeContainer();
        QR_AWAIT(found, m_container->future(aiSummaryDetailNotifierProvider(ids.first())));
        QVERIFY(found);
        QCOMPARE(found->periodStart(), QDate(2026, 12, 7));
        // Only weekly kinds are details.
        QR_AWAIT(other, m_container->future(aiSummaryDetailNotifierProvider(ids.last())));
        QVERIFY(!other);
    }

private:
    // Overrides the clock to a fixed Wednesday noon and retries failed loads after 1 ms. It keeps
    // the status provider listened to for the container's lifetime, so the status stays alive
    // between reads.
    void makeContainer()
    {
        auto overrides = baseOverrides(m_backend.log.logger, m_backend.supabase, makePrefs(m_backend.log.logger));
        overrides.push_back(clockProvider.overrideWithValue([] { return PUtcTimestamp::fromDateTime(wednesdayNoon); }));
        ProviderContainerOptions options;
        // A 1 ms retry delay keeps retried loads from slowing the tests.
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        m_container = std::make_unique<ProviderContainer>(std::move(overrides), options);
        m_subscriptions.push_back(std::make_unique<ProviderSubscription>(
            m_container->listen(currentWeeklySummaryStatusProvider, [](const auto &) {})));
    }

    Backend m_backend;
    std::unique_ptr<ProviderContainer> m_container;
    // Cleared in cleanup before the container is reset.
    std::vector<std::unique_ptr<ProviderSubscription>> m_subscriptions;
};

P_TEST_GUILESS_MAIN(TestAIInsightsProviders)
#include "test_ai_insights_providers.moc"
