#include "app/features/insights/data/weekly_summary_generation_result.h"

#include "app/utils/json_reader.h"
#include "platform/errors/exceptions.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

const QString answerName = QStringLiteral("summary-generate-weekly-trigger");

int count(const PJsonReader &answer, const QString &key)
{
    const double value = answer.optionalNumber(key).value_or(0);
    const double cut = std::trunc(value);
    if (!(cut > double(std::numeric_limits<int>::min()) && cut < double(std::numeric_limits<int>::max())))
        throw PFormatException(QStringLiteral("%1.%2: out of range").arg(answerName, key));
    return int(cut);
}

} // namespace

WeeklySummaryGenerationResult WeeklySummaryGenerationResult::fromJson(const QJsonObject &json)
{
    const PJsonReader answer(json, answerName);
    WeeklySummaryGenerationResult result;
    result.generatedCount = count(answer, QStringLiteral("generatedCount"));
    result.failedCount = count(answer, QStringLiteral("failedCount"));
    const QJsonValue results = json.value(QStringLiteral("results"));
    if (results.isNull() || results.isUndefined())
        return result;
    if (!results.isArray())
        answer.fail(QStringLiteral("results"), QStringLiteral("a list or null"));
    for (const QJsonValue &entry : results.toArray()) {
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
    if (generatedCount > 0 || failedCount > 0)
        return false;
    return reasons.contains(QStringLiteral("already_generated"));
}

bool WeeklySummaryGenerationResult::hadNoEligibleFeedback() const
{
    if (generatedCount > 0 || failedCount > 0)
        return false;
    return reasons.contains(QStringLiteral("no_feedback_in_period"));
}
