#pragma once

#include "app/features/insights/data/ai_insights_repository.h"
#include "app/features/insights/domain/ai_summaries_revision_notifier.h"
#include "app/features/insights/domain/ai_insights_notifier.h"
#include "app/features/insights/domain/ai_summary_model.h"
#include "app/utils/weekly_summary_period.h"
#include "platform/state/state.h"

#include <memory>
#include <optional>

// Is the running week's summary up to date? `period` is the running week (none without a current
// restaurant), `currentSummary` its summary when the backend has one, and `hasNewFeedback` says
// that feedback arrived (or went) since that summary was made.
struct CurrentWeeklySummaryStatus
{
    std::optional<WeeklySummaryPeriod> period;
    std::optional<AISummaryModel> currentSummary;
    bool hasNewFeedback = false;
};

extern const Provider<std::shared_ptr<PAIInsightsRepository>> aiInsightsRepositoryProvider;
// The summaries of the current restaurant. Reloads when a feedback is deleted (feedbackRevisionProvider).
extern const AsyncNotifierProvider<AIInsightsNotifier> aiInsightsNotifierProvider;
// Deletes summaries and goes up whenever a summary of the current restaurant is deleted; what shows
// summaries elsewhere (the dashboard) listens to it and reloads.
extern const NotifierProvider<AISummariesRevisionNotifier> aiSummariesRevisionProvider;
// Follows the list, the restaurant and the settings; dropped when no page watches it.
extern const FutureProvider<CurrentWeeklySummaryStatus> currentWeeklySummaryStatusProvider;
extern const AsyncNotifierProvider<WeeklySummaryTriggerNotifier> weeklySummaryTriggerNotifierProvider;
// One summary of the current restaurant by id; none when the restaurant has no such summary.
extern const FutureProviderFamily<std::optional<AISummaryModel>, QString> aiSummaryDetailNotifierProvider;

// A summary's "Try Again": the summary again, the restaurant first when it failed too
// (RestaurantNotifier::retryIfFailed).
void retrySummary(ProviderContainer &container, const QString &summaryId);
// The running week for `settings` at `now` (the user's schedule: weekday, time, zone).
class UserSettings;
WeeklySummaryPeriod runningSummaryPeriod(const QDateTime &now, const UserSettings &settings);
