/*
 * Wires the insights feature into the provider graph. It builds the repository from the data
 * source and the logger, declares the list, revision and trigger notifiers, works out whether the
 * running week's summary is up to date, and loads single summaries by id. The running week is
 * always derived through runningSummaryPeriod from the clock and the user's settings.
 */
#include "app/features/insights/domain/ai_insights_providers.h"

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/data/user_settings.h"
#include "app/utils/weekly_summary_schedule.h"
#include "app/providers/core_providers.h"

WeeklySummaryPeriod runningSummaryPeriod(const QDateTime &now, const UserSettings &settings)
{
    // Passes the user's summary time in minutes, time zone and weekday to the schedule
    // calculation.
    return currentWeeklySummaryPeriod(now, settings.weeklySummaryTimeMinutes(), settings.timezone(),
                                      settings.weeklySummaryWeekday());
}

const Provider<std::shared_ptr<PAIInsightsRepository>> aiInsightsRepositoryProvider{
    QStringLiteral("aiInsightsRepositoryProvider"), [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        // Rebuilt when the data source or the logger provider changes, with the default trigger
        // time-out.
        return std::make_shared<PAIInsightsRepository>(std::move(supabase), std::move(logger));
    }};

const AsyncNotifierProvider<AIInsightsNotifier> aiInsightsNotifierProvider{QStringLiteral("aiInsightsNotifierProvider"),
                                                                           Retry::off()};

const NotifierProvider<AISummariesRevisionNotifier> aiSummariesRevisionProvider{QStringLiteral("aiSummariesRevisionProvider")};

const FutureProvider<CurrentWeeklySummaryStatus> currentWeeklySummaryStatusProvider{
    QStringLiteral("currentWeeklySummaryStatusProvider"),
    [](Ref &ref) -> QCoro::Task<CurrentWeeklySummaryStatus> {
        const std::optional<RestaurantModel> restaurant = co_await ref.watchFuture(restaurantNotifierProvider);
        const UserSettings settings = co_await ref.watchFuture(settingsNotifierProvider);
        // Both the restaurant and the settings are awaited before the restaurant check. Without a
        // restaurant the status has no period and no summary.
        if (!restaurant)
            co_return CurrentWeeklySummaryStatus{};
        const WeeklySummaryPeriod period = runningSummaryPeriod(ref.read(clockProvider)().toDateTime(), settings);
        const QList<AISummaryModel> summaries = co_await ref.watchFuture(aiInsightsNotifierProvider);
        std::optional<AISummaryModel> current;
        const QString key = period.startDateKey();
        // Picks the first current_weekly entry whose periodStart, written as ISO text, equals the
        // running week's start key exactly.
        for (const AISummaryModel &summary : summaries) {
            if (summary.periodType() == QLatin1String("current_weekly")
                && summary.periodStart().toString(Qt::ISODate) == key) {
                current = summary;
                break;
            }
        }
        const std::shared_ptr<PAIInsightsRepository> repository = ref.read(aiInsightsRepositoryProvider);
        // Counts the feedback in the same period the current summary covers.
        auto counting = repository->getFeedbackCountInPeriod(restaurant->id(), period.start, period.end);
        const qint64 count = co_await std::move(counting);
        // The value is true only with a current summary whose stored count is missing or differs
        // from the live count. For example, stored 12 against 14 counted gives true, 14 against 14
        // gives false, and no current summary gives false.
        const bool hasNewFeedback = current && (!current->feedbackCount() || *current->feedbackCount() != count);
        co_return CurrentWeeklySummaryStatus{period, current, hasNewFeedback};
    },
    AutoDispose, Retry::off()};

const AsyncNotifierProvider<WeeklySummaryTriggerNotifier> weeklySummaryTriggerNotifierProvider{
    QStringLiteral("weeklySummaryTriggerNotifierProvider"), Retry::off()};

// One entry per summary id; each reruns when the restaurant changes.
const FutureProviderFamily<std::optional<AISummaryModel>, QString> aiSummaryDetailNotifierProvider{
    QStringLiteral("aiSummaryDetailNotifierProvider"),
    [](Ref &ref, const QString &summaryId) -> QCoro::Task<std::optional<AISummaryModel>> {
        const std::optional<RestaurantModel> restaurant = co_await ref.watchFuture(restaurantNotifierProvider);
        if (!restaurant)
            co_return std::nullopt;
        const std::shared_ptr<PAIInsightsRepository> repository = ref.read(aiInsightsRepositoryProvider);
        auto reading = repository->getWeeklySummaryById(restaurant->id(), summaryId);
        co_return co_await std::move(reading);
    },
    Retry::off()};

void retrySummary(ProviderContainer &container, const QString &summaryId)
{
    container.notifier(restaurantNotifierProvider).retryIfFailed();
    // The restaurant is retried first, so the invalidated detail waits for its fresh load.
    container.invalidate(aiSummaryDetailNotifierProvider(summaryId));
}
