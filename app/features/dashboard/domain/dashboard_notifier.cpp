/*
 * Builds the current restaurant's dashboard statistics for the stored period and rebuilds them
 * when feedback or summaries change, when the period changes or when a refresh is asked. build
 * watches the restaurant provider, so a new restaurant also rebuilds it, and it reads the
 * repository only when a restaurant is loaded. changePeriod and refresh share one path: they write
 * or log the period and then invalidate the notifier, which runs build again with m_period.
 */
#include "app/features/dashboard/domain/dashboard_notifier.h"

#include "app/features/dashboard/domain/dashboard_providers.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"

using namespace Qt::StringLiterals;

QCoro::Task<DashboardStats> DashboardNotifier::build()
{
    const Ref ref = this->ref();
    // Deleted feedback or summaries: the figures reload, the old ones stay on screen meanwhile.
    ref.listen(feedbackRevisionProvider, [this](const quint64 &) { this->ref().invalidateSelf(); });
    ref.listen(aiSummariesRevisionProvider, [this](const quint64 &) { this->ref().invalidateSelf(); });
    // Copied once so the empty result, the log lines and the repository call all use the same
    // period, even if changePeriod stores a new one while the read is pending.
    const DashboardPeriod period = m_period;
    // Watched, so any change of the restaurant's state rebuilds the statistics.
    const AsyncValue<std::optional<RestaurantModel>> restaurant = ref.watch(restaurantNotifierProvider);
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    // Loading, a failure and loaded data without a restaurant all end here, with no backend call.
    if (restaurant.kind() != AsyncValue<std::optional<RestaurantModel>>::Kind::Data || !restaurant.value()->has_value()) {
        if (logger)
            logger->d(u"DashboardNotifier.build: no restaurant, period="_s + DashboardPeriodX::toText(period));
        co_return DashboardStats::empty(period);
    }
    const QString restaurantId = (*restaurant.value())->id();
    if (logger)
        logger->d(u"DashboardNotifier.build: restaurantId=%1 period=%2"_s.arg(restaurantId, DashboardPeriodX::toText(period)));
    const std::shared_ptr<PDashboardRepository> repository = ref.read(dashboardRepositoryProvider);
    auto reading = repository->getDashboardStats(restaurantId, period);
    DashboardStats stats = co_await std::move(reading);
    if (logger)
        logger->d(u"DashboardNotifier.build: done restaurantId=%1 period=%2 feedbacks=%3"_s.arg(
            restaurantId, DashboardPeriodX::toText(period), QString::number(stats.totalFeedbacks)));
    co_return stats;
}

void DashboardNotifier::changePeriod(DashboardPeriod period)
{
    // Stored before the invalidation, so the rebuild it triggers reads the new period.
    m_period = period;
    if (const ParlivoLoggerPtr logger = ref().read(loggerProvider))
        logger->d(u"DashboardNotifier.changePeriod: "_s + DashboardPeriodX::toText(period));
    ref().invalidateSelf();
}

QCoro::Task<void> DashboardNotifier::refresh()
{
    if (const ParlivoLoggerPtr logger = ref().read(loggerProvider))
        logger->d(u"DashboardNotifier.refresh: period="_s + DashboardPeriodX::toText(m_period));
    // Only schedules the rebuild; the coroutine finishes without awaiting build.
    ref().invalidateSelf();
    co_return;
}

namespace DashboardCategoryViewModeX {
QString toText(DashboardCategoryViewMode mode)
{
    // Any value other than direct gives the expanded text.
    return mode == DashboardCategoryViewMode::direct ? u"DashboardCategoryViewMode.direct"_s
                                                     : u"DashboardCategoryViewMode.expanded"_s;
}
} // namespace DashboardCategoryViewModeX
