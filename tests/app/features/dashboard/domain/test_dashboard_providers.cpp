/*
 * Drives the dashboard's providers through a ProviderContainer over a local backend that
 * initTestCase starts once for the whole case. Each test makes an owner with a restaurant and
 * inserts feedback rows whose created_at is an age before fixedNow. It then calls makeContainer,
 * which overrides the clock with fixedNow and the bounded client with one over m_network, and
 * keeps dashboardNotifierProvider listened. Theme tests script the backend's dashboard-issue-theme
 * function and count the calls m_network recorded. Retry delays drop to 1 ms for both the
 * container and the theme retry, so retried failures end quickly.
 */
#include "app/features/dashboard/domain/dashboard_providers.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/insights/insights_local_backend.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "platform/backend/bounded_http_client.h"
#include "support/recording_network.h"
#include "support/test_main.h"

#include <QTest>

using namespace PInsightsTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Level = ParlivoLogger::Level;

namespace {

// The same instant serves as the container's clock and as the reference for row ages, so which
// rows fall in a period does not depend on when the test runs.
const PUtcTimestamp fixedNow = PUtcTimestamp::parse(u"2026-12-15T12:00:00Z"_s).value();

// Adds restaurant id, rating and created_at to any extra columns; created_at is fixedNow minus
// age, so 30 h lands inside the weekly window and 20 days only inside the monthly one.
QJsonObject feedbackRow(const QString &restaurantId, int rating, std::chrono::seconds age, QJsonObject extra = {})
{
    extra.insert(u"restaurant_id"_s, restaurantId);
    extra.insert(u"rating"_s, rating);
    extra.insert(u"created_at"_s, (fixedNow - age).toIsoString());
    return extra;
}

// A service complaint the stand-in can cluster: a negative tag, a comment and an analysis.
QJsonObject serviceComplaint(const QString &restaurantId, int index)
{
    // The index keeps the four sentences distinct, so their quote keys differ and none collapses
    // into another.
    const QString sentence = u"The waiter was slow again, visit %1"_s.arg(index);
    const QJsonObject analysis{{u"summary"_s, sentence},
                               {u"categories"_s,
                                QJsonObject{{u"service"_s, QJsonObject{{u"mentioned"_s, true},
                                                                      {u"polarity"_s, u"negative"_s},
                                                                      {u"confidence"_s, 0.8},
                                                                      {u"evidence"_s, sentence}}}}}};
    // Rating 2 and an age of 2 + index hours put every complaint inside the weekly period.
    return feedbackRow(restaurantId, 2, std::chrono::hours(2 + index),
               {{u"comment"_s, sentence}, {u"negative_tags"_s, QJsonArray{u"service"_s}}, {u"ai_analysis"_s, analysis}});
}

} // namespace

// The dashboard's notifiers and the biggest-issue theme through the container, against the local
// backend and its issue-theme stand-in.
class TestDashboardProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.server->errorString()));
        // The default schedule waits 200 ms before the first retry and 6400 ms by the sixth, as
        // retryRule shows; 1 ms keeps the retried rows in failedThemes fast.
        setIssueThemeRetrySchedule(Retry::defaultScheduleWithDelay(1ms));
    }
    void init()
    {
        // Clearing the log and the recorded calls means each test's checks on m_network see only
        // its own requests.
        m_backend.log.entries.clear();
        m_network.clear();
    }
    void cleanup()
    {
        // Subscriptions are dropped before the container they listen to.
        m_subscriptions.clear();
        m_container.reset();
    }
    void cleanupTestCase()
    {
        // Drops any container before stopping the backend it talks to.
        cleanup();
        m_backend.stop();
    }

    void withoutARestaurantTheStatisticsAreEmpty()
    {
        const QString email = PDevServerLauncher::uniqueEmail(u"dashboard"_s);
        QVERIFY(!m_backend.server->createOwner(email, u"secret-123"_s).isEmpty());
        QR_AWAIT_DONE(m_backend.supabase->auth().signInWithPassword(email, u"secret-123"_s));
        // Clears the sign-in traffic, so the check below sees only what the container requested.
        m_backend.transport->clear();
        makeContainer();
        QR_AWAIT(stats, m_container->future(dashboardNotifierProvider));
        QCOMPARE(stats, DashboardStats::empty(DashboardPeriod::weekly));
        // An owner without a restaurant gets the empty weekly stats without any feedback row being
        // read.
        QCOMPARE(m_backend.transport->answered().filter(u"/rest/v1/feedbacks"_s), QStringList()); // nothing read
    }

    void periodChangesKeepTheOldFiguresUntilTheNewArrive()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        // Ages of 1 h, 30 h and 20 days: two rows fall in the weekly period, all three in the
        // monthly one.
        QJsonArray rows{feedbackRow(restaurantId, 5, 1h), feedbackRow(restaurantId, 4, 30h), feedbackRow(restaurantId, 3, 24h * 20)};
        QCOMPARE(m_backend.server->insertFeedback(rows).status, 201);
        makeContainer();
        // The restaurant is loaded before the dashboard figures are awaited.
        QR_AWAIT_DONE(m_container->future(restaurantNotifierProvider));
        QR_AWAIT(weekly, m_container->future(dashboardNotifierProvider));
        QCOMPARE(weekly.period, DashboardPeriod::weekly);
        QCOMPARE(weekly.totalFeedbacks, 2);

        DashboardNotifier &notifier = m_container->notifier(dashboardNotifierProvider);
        notifier.changePeriod(DashboardPeriod::monthly);
        const AsyncValue<DashboardStats> reloading = m_container->read(dashboardNotifierProvider);
        // Right after changePeriod the state is loading yet still holds the weekly figures, so the
        // old numbers stay on screen.
        QVERIFY(reloading.isLoading());
        QVERIFY(reloading.hasValue());
        QCOMPARE(reloading.value()->period, DashboardPeriod::weekly);
        QR_AWAIT(monthly, m_container->future(dashboardNotifierProvider));
        QCOMPARE(monthly.period, DashboardPeriod::monthly);
        QCOMPARE(monthly.totalFeedbacks, 3);

        // A refresh (or a deletion elsewhere) reloads the selected period.
        QCOMPARE(m_backend.server->insertFeedback({feedbackRow(restaurantId, 1, 2h)}).status, 201);
        QR_AWAIT_DONE(notifier.refresh());
        // Awaiting refresh() returns while the state is still refreshing, so the new figures are
        // awaited separately below.
        QVERIFY(m_container->read(dashboardNotifierProvider).isRefreshing());
        QR_AWAIT(refreshed, m_container->future(dashboardNotifierProvider));
        QCOMPARE(refreshed.period, DashboardPeriod::monthly);
        QCOMPARE(refreshed.totalFeedbacks, 4);
        QCOMPARE(notifier.period(), DashboardPeriod::monthly);

        // The category view mode is a separate provider; it starts expanded and changes on select.
        QCOMPARE(m_container->read(dashboardCategoryViewModeProvider), DashboardCategoryViewMode::expanded);
        m_container->notifier(dashboardCategoryViewModeProvider).select(DashboardCategoryViewMode::direct);
        QCOMPARE(m_container->read(dashboardCategoryViewModeProvider), DashboardCategoryViewMode::direct);
    }

    // Feedback and summaries are deleted on their own pages, which announce it; the figures reload
    // and stay on screen until the new ones arrive.
    void deletionsAnnouncedElsewhereReloadTheFigures_data()
    {
        QTest::addColumn<bool>("feedbackDeleted");
        QTest::newRow("a feedback deleted") << true;
        QTest::newRow("a summary deleted") << false;
    }

    void deletionsAnnouncedElsewhereReloadTheFigures()
    {
        QFETCH(bool, feedbackDeleted);
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QCOMPARE(m_backend.server->insertFeedback({feedbackRow(restaurantId, 5, 1h), feedbackRow(restaurantId, 2, 2h)}).status,
                 201);
        makeContainer();
        QR_AWAIT_DONE(m_container->future(restaurantNotifierProvider));
        QR_AWAIT(before, m_container->future(dashboardNotifierProvider));
        QCOMPARE(before.totalFeedbacks, 2);

        // Deleted straight in the database, past the app, so only the revision advanced below
        // tells the dashboard to reload; the empty string returned marks the statement as done.
        QCOMPARE(m_backend.server->superuserSql(
                     u"delete from public.feedbacks where restaurant_id = '%1' and rating = 2"_s.arg(restaurantId)),
                 QString());
        // Either revision provider triggers the same reload.
        if (feedbackDeleted)
            m_container->notifier(feedbackRevisionProvider).advance();
        else
            m_container->notifier(aiSummariesRevisionProvider).advance();
        const AsyncValue<DashboardStats> reloading = m_container->read(dashboardNotifierProvider);
        // While refreshing, the state keeps the old figure of 2 until the reload ends.
        QVERIFY(reloading.isRefreshing());
        QCOMPARE(reloading.value()->totalFeedbacks, 2);
        QR_AWAIT(after, m_container->future(dashboardNotifierProvider));
        // The rating-2 row is gone, leaving 1.
        QCOMPARE(after.totalFeedbacks, 1);
    }

    void recentRowsAreReadIntoModelsWhenTheyArrive()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QCOMPARE(m_backend.server->insertFeedback({feedbackRow(restaurantId, 4, 1h, {{u"comment"_s, u"Fine"_s}})}).status, 201);
        makeContainer();
        // A family provider, keyed by the restaurant id.
        QR_AWAIT(recent, m_container->future(dashboardRecentFeedbacksProvider(restaurantId)));
        QCOMPARE(recent.size(), 1);
        QCOMPARE(recent.first().comment(), std::optional<QString>(u"Fine"_s));

        // A row that does not read fails the request, and only the request.
        QCOMPARE(m_backend.server->superuserSql(u"update public.feedbacks set ai_analysis = "
                                                u"'{\"categories\": {\"food\": {\"polarity\": 5}}}'::jsonb where restaurant_id = '%1'"_s
                                                    .arg(restaurantId)),
                 QString());
        // Invalidated so the provider reads the changed row instead of its kept value.
        m_container->invalidate(dashboardRecentFeedbacksProvider(restaurantId));
        // settle waits for the outcome without failing the test on an error, and the failure shows
        // up as PTypeError on this one provider.
        const auto failed = PTestWait::settle(m_container->future(dashboardRecentFeedbacksProvider(restaurantId)));
        QVERIFY2(PErrors::as<PTypeError>(failed.error), describe(failed.error).constData());
    }

    void theIssueThemeIsAskedOncePerRequest()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QJsonArray rows;
        for (int i = 0; i < 4; ++i)
            rows.append(serviceComplaint(restaurantId, i));
        QCOMPARE(m_backend.server->insertFeedback(rows).status, 201);
        makeContainer();
        QR_AWAIT_DONE(m_container->future(restaurantNotifierProvider));
        QR_AWAIT(stats, m_container->future(dashboardNotifierProvider));
        QCOMPARE(stats.weakestCategories.size(), 1);
        const ExpandedCategoryStat &service = stats.weakestCategories.first();
        QCOMPARE(service.category, FeedbackCategory::service);
        // Four negative service tags give an issue count of 4, so the fingerprint starts
        // weekly|service|4|.
        QCOMPARE(service.issueCount, 4);
        const IssueThemeRequest request{restaurantId, stats.period, service.category,
                                        computeIssueFingerprint(service.category, service, stats.period)};
        QVERIFY(request.fingerprint.startsWith(u"weekly|service|4|"_s));

        // The listener keeps the provider alive, so the second read below is served from its kept
        // state.
        auto watching = std::make_unique<ProviderSubscription>(
            m_container->listen(issueThemeNotifierProvider(request), [](const auto &) {}));
        QR_AWAIT(theme, m_container->future(issueThemeNotifierProvider(request)));
        QVERIFY(!theme.headline.isEmpty());
        // The first answer is computed by the function, not taken from its cache.
        QVERIFY(!theme.cached);
        // Watched: the same request reads the kept theme, no second call.
        QR_AWAIT(again, m_container->future(issueThemeNotifierProvider(request)));
        QCOMPARE(again, theme);
        // Across both reads, only one theme request went out.
        QCOMPARE(m_network.sent, QStringList{themePath});
        // Dropped and asked again: the server answers from its cache.
        watching.reset();
        // Once no one watches, the provider is disposed; the next read builds it anew and sends a
        // second request, which the function answers from its cache.
        QTRY_VERIFY(!m_container->exists(issueThemeNotifierProvider(request)));
        QR_AWAIT(later, m_container->future(issueThemeNotifierProvider(request)));
        QCOMPARE(later.headline, theme.headline);
        QVERIFY(later.cached);
    }

    void failedThemes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("kind");
        // 422 and 400 fail at once after one call; 500 and 429 are retried, for 11 calls: the
        // first plus ten retries, since issueThemeRetry stops at attempt 10.
        QTest::newRow("422 at once") << 422 << 1 << int(IssueThemeError::insufficientEvidence);
        QTest::newRow("400 at once") << 400 << 1 << int(IssueThemeError::transport);
        QTest::newRow("500 retried") << 500 << 11 << int(IssueThemeError::transport);
        QTest::newRow("429 retried") << 429 << 11 << int(IssueThemeError::transport);
    }

    void failedThemes()
    {
        QFETCH(int, status);
        QFETCH(int, calls);
        QFETCH(int, kind);
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        // Scripts exactly as many failing answers as calls are expected, one per call.
        for (int i = 0; i < calls; ++i)
            QCOMPARE(m_backend.server->scriptFunction(u"dashboard-issue-theme"_s,
                                                      {{u"status"_s, status}, {u"body"_s, QJsonObject{{u"error"_s, u"x"_s}}}})
                         .status,
                     201);
        makeContainer();
        const IssueThemeRequest request{restaurantId, DashboardPeriod::weekly, FeedbackCategory::food, u"weekly|food|3|0"_s};
        // Kept in m_subscriptions, so cleanup drops it along with the dashboard's subscription.
        m_subscriptions.push_back(std::make_unique<ProviderSubscription>(
            m_container->listen(issueThemeNotifierProvider(request), [](const auto &) {})));
        // Retries keep the state loading; the last failure becomes the error.
        QTRY_VERIFY(!m_container->read(issueThemeNotifierProvider(request)).isLoading());
        const std::exception_ptr error = m_container->read(issueThemeNotifierProvider(request)).error();
        const auto *failure = PErrors::as<IssueThemeException>(error);
        QVERIFY2(failure, describe(error).constData());
        QCOMPARE(int(failure->kind()), kind);
        // QStringList(calls, themePath) holds calls copies of the path, one per request sent.
        QCOMPARE(m_network.sent, QStringList(calls, themePath));
    }

    void aRequestNoLongerWatchedIsCancelled()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        // A 3000 ms delay keeps the request open long enough to drop the watcher.
        QCOMPARE(m_backend.server->scriptFunction(u"dashboard-issue-theme"_s,
                                                  {{u"status"_s, 200}, {u"body"_s, QJsonObject{{u"headline"_s, u"Late"_s}}},
                                                   {u"delayMs"_s, 3000}})
                     .status,
                 201);
        makeContainer();
        const IssueThemeRequest request{restaurantId, DashboardPeriod::weekly, FeedbackCategory::food, u"weekly|food|3|1"_s};
        auto watching = std::make_unique<ProviderSubscription>(
            m_container->listen(issueThemeNotifierProvider(request), [](const auto &) {}));
        // Waits until the request has gone out before the subscription is dropped.
        QTRY_COMPARE(m_network.sent, QStringList{themePath});
        watching.reset();
        // The 2000 ms limit is below the 3000 ms delay, so the call ends by being given up, not by
        // being answered.
        QTRY_COMPARE_WITH_TIMEOUT(m_network.givenUp, QStringList{themePath}, 2000);
    }

    void retryRule_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("retried");
        // 408, 429 and 503 are retried; 404 is not.
        QTest::newRow("408") << 408 << true;
        QTest::newRow("429") << 429 << true;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("503") << 503 << true;
    }

    void retryRule()
    {
        QFETCH(int, status);
        QFETCH(bool, retried);
        const auto error = std::make_exception_ptr(
            IssueThemeException(IssueThemeError::transport, u"status=%1"_s.arg(status), status));
        // Attempt 0 with a transport error carrying the row's status; an insufficientEvidence
        // error is not retried.
        QCOMPARE(issueThemeRetry(0, error).has_value(), retried);
        QVERIFY(!issueThemeRetry(0, std::make_exception_ptr(IssueThemeException(IssueThemeError::insufficientEvidence))));
        // A default-constructed schedule gives 200 ms at attempt 0, 6400 ms at attempt 5 (200 ×
        // 2^5) and nothing at attempt 10.
        setIssueThemeRetrySchedule({});
        QCOMPARE(issueThemeRetry(0, std::make_exception_ptr(IssueThemeException(IssueThemeError::transport, u"x"_s))),
                 std::optional<std::chrono::milliseconds>(200ms));
        QCOMPARE(issueThemeRetry(5, std::make_exception_ptr(IssueThemeException(IssueThemeError::transport, u"x"_s))),
                 std::optional<std::chrono::milliseconds>(6400ms));
        QVERIFY(!issueThemeRetry(10, std::make_exception_ptr(IssueThemeException(IssueThemeError::transport, u"x"_s))));
        // Puts the 1 ms schedule back for the tests that follow.
        setIssueThemeRetrySchedule(Retry::defaultScheduleWithDelay(1ms));
        // toText shows the kind, then the message after a colon, or the kind alone when there is
        // no message.
        QCOMPARE(IssueThemeException(IssueThemeError::transport, u"status=500"_s).toText(),
                 u"IssueThemeException(IssueThemeError.transport: status=500)"_s);
        QCOMPARE(IssueThemeException(IssueThemeError::insufficientEvidence).toText(),
                 u"IssueThemeException(IssueThemeError.insufficientEvidence)"_s);
    }

private:
    // Matches the path m_network records for each theme call.
    static inline const QString themePath = u"/functions/v1/dashboard-issue-theme"_s;

    void makeContainer()
    {
        // baseOverrides takes the backend's logger and data source, plus fresh preferences.
        auto overrides = baseOverrides(m_backend.log.logger, m_backend.supabase, makePrefs(m_backend.log.logger));
        overrides.push_back(clockProvider.overrideWithValue([] { return fixedNow; }));
        // The theme calls go through the bounded client: sent over a network that notes them.
        overrides.push_back(boundedHttpClientProvider.overrideWithValue(
            std::make_shared<PBoundedHttpClient>(PBoundedHttpClient::Defaults{}, &m_network)));
        ProviderContainerOptions options;
        // The container's own retries also wait only 1 ms.
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        m_container = std::make_unique<ProviderContainer>(std::move(overrides), options);
        // Listening keeps the dashboard notifier alive for the whole test.
        m_subscriptions.push_back(std::make_unique<ProviderSubscription>(
            m_container->listen(dashboardNotifierProvider, [](const auto &) {})));
    }

    Backend m_backend;
    // Records the sent and given-up requests of the bounded client the container uses.
    PRecordingNetwork m_network;
    std::unique_ptr<ProviderContainer> m_container;
    std::vector<std::unique_ptr<ProviderSubscription>> m_subscriptions;
};

P_TEST_GUILESS_MAIN(TestDashboardProviders)
#include "test_dashboard_providers.moc"
