/*
 * Defines the dashboard's providers: the repositories built from the container's shared services,
 * the statistics notifier, the category view mode, and three families keyed by request. Issue
 * themes are fetched with a cancel future tied to disposal and retried through a replaceable
 * schedule; the trend and the recent feedbacks are read without retries. All three families are
 * auto-disposed when nothing watches them.
 */
#include "app/features/dashboard/domain/dashboard_providers.h"

#include "app/providers/core_providers.h"
#include "app/utils/local_time.h"
#include "platform/errors/exceptions.h"

#include <QPromise>

#include <tuple>

using namespace Qt::StringLiterals;

bool DashboardTrendRequest::operator<(const DashboardTrendRequest &other) const
{
    // Lexicographic: restaurant id first, then period, so each distinct pair is its own family
    // key.
    return std::tie(restaurantId, period) < std::tie(other.restaurantId, other.period);
}

const Provider<std::shared_ptr<PDashboardRepository>> dashboardRepositoryProvider{
    u"dashboardRepositoryProvider"_s, [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        // The clock and the zone are fixed when the repository is built; the zone is taken from
        // PLocalTime at that moment.
        const std::function<PUtcTimestamp()> clock = ref.watch(clockProvider);
        return std::make_shared<PDashboardRepository>(std::move(supabase), std::move(logger), clock,
                                                      PLocalTime::zone());
    }};

const AsyncNotifierProvider<DashboardNotifier> dashboardNotifierProvider{u"dashboardNotifierProvider"_s};

const NotifierProvider<DashboardCategoryViewModeNotifier> dashboardCategoryViewModeProvider{
    u"dashboardCategoryViewModeProvider"_s};

const Provider<std::shared_ptr<PIssueThemeRepository>> issueThemeRepositoryProvider{
    u"issueThemeRepositoryProvider"_s, [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        auto http = ref.watch(boundedHttpClientProvider);
        return std::make_shared<PIssueThemeRepository>(std::move(supabase), std::move(logger), std::move(http));
    }};

namespace {
RetryFunction &themeRetrySchedule()
{
    // One function-local static for the whole process; it stays empty until
    // setIssueThemeRetrySchedule stores a function.
    static RetryFunction schedule;
    return schedule;
}
} // namespace

void setIssueThemeRetrySchedule(RetryFunction schedule)
{
    themeRetrySchedule() = std::move(schedule);
}

std::optional<std::chrono::milliseconds> issueThemeRetry(int retryCount, const std::exception_ptr &error)
{
    // Only theme failures that declare themselves not retryable stop here; any other exception
    // goes on to the schedule.
    if (const IssueThemeException *theme = PErrors::as<IssueThemeException>(error); theme && !theme->isRetryable())
        return std::nullopt;
    const RetryFunction &schedule = themeRetrySchedule();
    // An empty function falls back to the default schedule, which is how storing an empty one
    // restores it.
    return schedule ? schedule(retryCount, error) : Retry::defaultSchedule(retryCount, error);
}

namespace {

QCoro::Task<IssueTheme> fetchIssueTheme(Ref &ref, const IssueThemeRequest &request)
{
    if (const ParlivoLoggerPtr logger = ref.read(loggerProvider))
        logger->d(u"issueThemeNotifierProvider: restaurantId=%1 fingerprint=%2"_s.arg(request.restaurantId,
                                                                                    request.fingerprint));
    const std::shared_ptr<PIssueThemeRepository> repository = ref.read(issueThemeRepositoryProvider);
    // Finished when this request is no longer watched: the running call is cancelled.
    auto cancel = std::make_shared<QPromise<void>>();
    // Started, so the future stays unfinished until disposal finishes it.
    cancel->start();
    ref.onDispose([cancel] {
        // The check makes disposal finish the promise at most once.
        if (!cancel->future().isFinished())
            cancel->finish();
    });
    // The task holds the cancel future for the whole call, so disposal while it runs reaches the
    // repository.
    auto fetching = repository->fetchTheme(request, cancel->future());
    co_return co_await std::move(fetching);
}

QCoro::Task<QList<RatingTrendPoint>> fetchTrend(Ref &ref, const DashboardTrendRequest &request)
{
    const std::shared_ptr<PDashboardRepository> repository = ref.read(dashboardRepositoryProvider);
    auto reading = repository->getRatingTrend(request.restaurantId, request.period);
    co_return co_await std::move(reading);
}

QCoro::Task<QList<FeedbackModel>> fetchRecent(Ref &ref, const QString &restaurantId)
{
    const std::shared_ptr<PDashboardRepository> repository = ref.read(dashboardRepositoryProvider);
    auto reading = repository->getRecentFeedbacks(restaurantId);
    const QList<QJsonObject> rows = co_await std::move(reading);
    QList<FeedbackModel> feedbacks;
    feedbacks.reserve(rows.size());
    // Rows become models in their order; an exception from one conversion leaves the coroutine and
    // fails the whole list.
    for (const QJsonObject &row : rows)
        feedbacks.append(FeedbackModel::fromJson(row));
    co_return feedbacks;
}

} // namespace

const FutureProviderFamily<IssueTheme, IssueThemeRequest> issueThemeNotifierProvider{
    u"issueThemeNotifierProvider"_s, &fetchIssueTheme, AutoDispose, Retry::with(&issueThemeRetry)};

const FutureProviderFamily<QList<RatingTrendPoint>, DashboardTrendRequest> dashboardRatingTrendProvider{
    u"dashboardRatingTrendProvider"_s, &fetchTrend, AutoDispose, Retry::off()};

const FutureProviderFamily<QList<FeedbackModel>, QString> dashboardRecentFeedbacksProvider{
    u"dashboardRecentFeedbacksProvider"_s, &fetchRecent, AutoDispose, Retry::off()};
