/*
 * Turns the trigger function's JSON answer into counts and reason texts through PJsonReader, which
 * names fields under summary-generate-weekly-trigger in its errors. The two predicates then
 * classify that parsed result.
 */
#include "app/features/insights/data/weekly_summary_generation_result.h"

#include "app/utils/json_reader.h"
#include "platform/errors/exceptions.h"

#include <QJsonArray>

namespace {

const QString answerName = QStringLiteral("summary-generate-weekly-trigger");

// A count of the answer: its number with the fraction dropped, 0 when absent or null.
int count(const PJsonReader &answer, const QString &key)
{
    // The fraction is dropped, so 2.7 becomes 2.
    return answer.optionalTruncatedInt(key, PJsonReader::OutOfRange::fail).value_or(0);
}

} // namespace

WeeklySummaryGenerationResult WeeklySummaryGenerationResult::fromJson(const QJsonObject &json)
{
    const PJsonReader answer(json, answerName);
    WeeklySummaryGenerationResult result;
    result.generatedCount = count(answer, QStringLiteral("generatedCount"));
    result.failedCount = count(answer, QStringLiteral("failedCount"));
    // Read raw because missing and null both mean "no results" and return the counts alone.
    const QJsonValue results = json.value(QStringLiteral("results"));
    if (results.isNull() || results.isUndefined())
        return result;
    if (!results.isArray())
        answer.fail(QStringLiteral("results"), QStringLiteral("a list or null"));
    for (const QJsonValue &entry : results.toArray()) {
        // Every entry must be an object; an entry without a text reason adds nothing to `reasons`.
        if (!entry.isObject())
            throw PTypeError(QStringLiteral("%1.results: expected object, got %2")
                                 .arg(answerName, PJsonReader::kindName(entry)));
        const PJsonReader item(entry.toObject(), answerName + QStringLiteral(".results"));
        if (const std::optional<QString> reason = item.optionalText(QStringLiteral("reason")))
            result.reasons.append(*reason);
    }
    return result;
}

bool WeeklySummaryGenerationResult::isAlreadyUpToDate() const
{
    // Counts outweigh reasons: generatedCount 1 together with "already_generated" answers false.
    if (generatedCount > 0 || failedCount > 0)
        return false;
    return reasons.contains(QStringLiteral("already_generated"));
}

bool WeeklySummaryGenerationResult::hadNoEligibleFeedback() const
{
    // Same rule as isAlreadyUpToDate: any generated or failed summary makes this false whatever
    // the reasons say.
    if (generatedCount > 0 || failedCount > 0)
        return false;
    return reasons.contains(QStringLiteral("no_feedback_in_period"));
}
