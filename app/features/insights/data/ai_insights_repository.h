#pragma once

#include "app/features/insights/data/weekly_summary_generation_result.h"
#include "app/features/insights/domain/ai_summary_model.h"
#include "app/utils/parlivo_logger.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class PSupabaseDataSource;

// The backend side of the AI insights: reads and deletes rows of ai_summaries, counts a period's
// feedback, and asks the edge function summary-generate-weekly-trigger to summarise the running
// week now. Keeps no state between calls; backend, transport and parsing failures reach the caller
// unchanged (a row that cannot be read fails the whole read).
class PAIInsightsRepository
{
public:
    static constexpr std::chrono::milliseconds defaultTriggerTimeout{60000};

    PAIInsightsRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger,
                          std::chrono::milliseconds triggerTimeout = defaultTriggerTimeout);

    PAIInsightsRepository(const PAIInsightsRepository &) = delete;
    PAIInsightsRepository &operator=(const PAIInsightsRepository &) = delete;

    // What the insights page lists: the running week's summary (when there is one) followed by the
    // last ten weekly ones; the two reads one after the other.
    QCoro::Task<QList<AISummaryModel>> getInsightSummaries(QString restaurantId, QString currentPeriodStartKey);
    // The ten latest "weekly" summaries, the latest period first.
    QCoro::Task<QList<AISummaryModel>> getWeeklySummaries(QString restaurantId);
    // The newest "current_weekly" summary whose period starts on `periodStartKey` (YYYY-MM-DD).
    QCoro::Task<std::optional<AISummaryModel>> getCurrentWeeklySummary(QString restaurantId, QString periodStartKey);
    // One "weekly" or "current_weekly" summary of the restaurant; none when there is no such row. An
    // id that is not a UUID (an old or mistyped link) names no row and is answered without a
    // request (the backend would refuse it as malformed).
    QCoro::Task<std::optional<AISummaryModel>> getWeeklySummaryById(QString restaurantId, QString summaryId);
    // The exact number of the restaurant's feedback created in [start, end] (counted by the
    // backend, so no row limit cuts it).
    QCoro::Task<qint64> getFeedbackCountInPeriod(QString restaurantId, QDateTime start, QDateTime end);
    // Deletes one summary of the restaurant; fails with PStateError "Summary could not be deleted."
    // when the answer names no deleted row, or a row other than the summary, and with PTypeError when
    // its row has no text id.
    QCoro::Task<void> deleteSummary(QString restaurantId, QString summaryId);
    // Asks the backend to summarise the running week now, with the user's token (refreshed when
    // due), one attempt, the trigger time-out. Without a session: PStateError "No valid Supabase
    // session available for AI backfill trigger". Another status than 200: PGeneralException
    // "Failed to trigger weekly summary generation: <body>". An answer that is not a JSON object:
    // PTypeError.
    QCoro::Task<WeeklySummaryGenerationResult> triggerWeeklySummaryGeneration(QString restaurantId);

private:
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
    std::chrono::milliseconds m_triggerTimeout;
};
