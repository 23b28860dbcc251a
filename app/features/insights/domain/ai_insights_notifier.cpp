/*
 * AIInsightsNotifier builds the insights list. It waits for the restaurant and the settings, works
 * out the running week from the clock and the user's schedule, and asks the repository for the
 * summaries. WeeklySummaryTriggerNotifier runs the trigger request and mirrors it in its state:
 * loading, then the answer or the failure.
 */
#include "app/features/insights/domain/ai_insights_notifier.h"

#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/data/user_settings.h"
#include "app/providers/core_providers.h"

QCoro::Task<QList<AISummaryModel>> AIInsightsNotifier::build()
{
    const Ref ref = this->ref();
    // A deleted feedback changes what the summaries say is new.
    ref.listen(feedbackRevisionProvider, [this](const quint64 &) { this->ref().invalidateSelf(); });
    const std::optional<RestaurantModel> restaurant = co_await ref.watchFuture(restaurantNotifierProvider);
    if (!restaurant)
        co_return QList<AISummaryModel>();
    const UserSettings settings = co_await ref.watchFuture(settingsNotifierProvider);
    // The clock is read, not watched, so time passing alone does not rebuild the list.
    const WeeklySummaryPeriod period = runningSummaryPeriod(ref.read(clockProvider)().toDateTime(), settings);
    const std::shared_ptr<PAIInsightsRepository> repository = ref.read(aiInsightsRepositoryProvider);
    auto reading = repository->getInsightSummaries(restaurant->id(), period.startDateKey());
    co_return co_await std::move(reading);
}

void AIInsightsNotifier::retry()
{
    const Ref ref = this->ref();
    ref.notifier(restaurantNotifierProvider).retryIfFailed();
    ProviderContainer &container = ref.container();
    // The settings are touched only when their provider already exists, and are invalidated only
    // when they failed and are not loading again, so a load already running is not restarted.
    if (container.exists(settingsNotifierProvider)) {
        const AsyncValue<UserSettings> settings = container.read(settingsNotifierProvider);
        if (settings.hasError() && !settings.isLoading())
            container.invalidate(settingsNotifierProvider);
    }
    ref.invalidateSelf();
}

QCoro::Task<std::optional<WeeklySummaryGenerationResult>> WeeklySummaryTriggerNotifier::build()
{
    co_return std::nullopt;
}

QCoro::Task<WeeklySummaryGenerationResult> WeeklySummaryTriggerNotifier::trigger(QString restaurantId)
{
    // The hold keeps the notifier alive while the request runs. It may still be unmounted
    // meanwhile, so every setState below checks mounted().
    const auto hold = keepAlive();
    const std::shared_ptr<PAIInsightsRepository> repository = ref().read(aiInsightsRepositoryProvider);
    setState(AsyncValue<std::optional<WeeklySummaryGenerationResult>>::loading());
    std::exception_ptr failure;
    std::optional<WeeklySummaryGenerationResult> result;
    try {
        auto call = repository->triggerWeeklySummaryGeneration(restaurantId);
        result = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (mounted())
            setState(AsyncValue<std::optional<WeeklySummaryGenerationResult>>::error(failure));
        std::rethrow_exception(failure);
    }
    if (mounted())
        setState(AsyncValue<std::optional<WeeklySummaryGenerationResult>>::data(result));
    // Reached only without a failure, so `result` holds the answer.
    co_return *result;
}
