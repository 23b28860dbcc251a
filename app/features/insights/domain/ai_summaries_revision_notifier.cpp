/*
 * Deletes a summary of the current restaurant through the repository, then invalidates the
 * insights list and that summary's detail and advances the revision.
 */
#include "app/features/insights/domain/ai_summaries_revision_notifier.h"

#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "platform/errors/exceptions.h"

QCoro::Task<void> AISummariesRevisionNotifier::deleteSummary(QString summaryId)
{
    const auto hold = keepAlive();
    const Ref ref = this->ref();
    // Read rather than watched: the deletion needs the restaurant once, not a dependency on it.
    auto current = ref.readFuture(restaurantNotifierProvider);
    const std::optional<RestaurantModel> restaurant = co_await std::move(current);
    if (!restaurant)
        throw PStateError(QStringLiteral("No restaurant selected."));
    auto deleting = ref.read(aiInsightsRepositoryProvider)->deleteSummary(restaurant->id(), summaryId);
    co_await std::move(deleting);
    // Only a notifier still mounted after the delete goes on to reload and advance.
    if (!mounted())
        co_return;
    ref.invalidate(aiInsightsNotifierProvider);
    ref.invalidate(aiSummaryDetailNotifierProvider(summaryId));
    advance();
}
