#pragma once

#include <QJsonObject>
#include <QStringList>

// The answer of the edge function that generates summaries now: how many it made, how many
// failed, and a reason per result ("already_generated", "no_feedback_in_period", ...).
struct WeeklySummaryGenerationResult
{
    int generatedCount = 0;
    int failedCount = 0;
    QStringList reasons;

    // Counts: numbers truncated, 0 when absent or null. "results": a list of objects (missing or
    // null: none); each "reason" that is text is taken, in order. A count or a reason of another
    // JSON type, or an entry that is not an object, fails with PTypeError.
    static WeeklySummaryGenerationResult fromJson(const QJsonObject &json);

    // Nothing generated or failed, and the backend said the summary already exists.
    bool isAlreadyUpToDate() const;
    // Nothing generated or failed, and the period holds no feedback to summarise.
    bool hadNoEligibleFeedback() const;
};
