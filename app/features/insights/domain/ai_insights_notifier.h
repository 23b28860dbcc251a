#pragma once

#include "app/features/insights/data/weekly_summary_generation_result.h"
#include "app/features/insights/domain/ai_summary_model.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The summaries the insights page lists for the current restaurant: the running week's one first
// (when the backend has it), then the ten latest weekly ones. Rebuilt when the restaurant or the
// user's settings (the schedule that defines the running week) change, and when invalidated (a
// retry, a finished trigger, a deleted summary or feedback). Empty without a current restaurant.
class AIInsightsNotifier : public AsyncNotifier<QList<AISummaryModel>>
{
public:
    QCoro::Task<QList<AISummaryModel>> build() override;

    // Loads the summaries again after a failure (what a "Try Again" asks for), and first what they
    // wait for when it failed too: the restaurant (RestaurantNotifier::retryIfFailed) and the
    // settings. Nothing retries those by itself after a failure that waits for the owner.
    void retry();
};

// Asks the backend to summarise the running week now. Its state: no result at first, loading while
// a request runs, then the answer or the failure. It invalidates nothing itself.
class WeeklySummaryTriggerNotifier : public AsyncNotifier<std::optional<WeeklySummaryGenerationResult>>
{
public:
    QCoro::Task<std::optional<WeeklySummaryGenerationResult>> build() override;
    // Returns the answer; a failure becomes the state and is rethrown.
    QCoro::Task<WeeklySummaryGenerationResult> trigger(QString restaurantId);
};
