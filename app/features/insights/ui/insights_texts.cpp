/*
 * Turns insights data into locations and user-visible texts. Dates use the locale of the interface
 * language found from the context object, not the system locale; counts and ratings go through the
 * translated string tables with named placeholders. Unknown severity and polarity values fall back
 * to the medium and neutral labels.
 */
#include "app/features/insights/ui/insights_texts.h"

#include "app/features/feedback/ui/feedback_labels.h"
#include "app/features/insights/ui/locale/insights_strings.h"
#include "app/ui/locale/localization.h"
#include "app/utils/local_time.h"

#include <QUrl>

namespace {

QLocale interfaceLocale(const QObject *context)
{
    return PLocalization::of(context).locale().toQLocale();
}

} // namespace

namespace PInsightsTexts {

QString insightsLocation(const std::optional<QString> &selectedSummaryId)
{
    // A missing and an empty id both give the bare section location, so "/insights/" is never
    // produced.
    if (!selectedSummaryId || selectedSummaryId->isEmpty())
        return QStringLiteral("/insights");
    // Percent-encoding keeps the id one segment: an id "a/b" becomes "a%2Fb".
    return QStringLiteral("/insights/") + QString::fromUtf8(QUrl::toPercentEncoding(*selectedSummaryId));
}

QString summaryPeriod(const QObject *context, const QDate &start, const QDate &end)
{
    const QLocale locale = interfaceLocale(context);
    const QString pattern = QStringLiteral("d MMM yyyy");
    return PLocalTime::range(locale.toString(start, pattern), locale.toString(end, pattern));
}

QString analysisPeriod(const QObject *context, const QDateTime &start, const QDateTime &end)
{
    const QLocale locale = interfaceLocale(context);
    const QString pattern = QStringLiteral("ddd, d MMM yyyy, HH:mm");
    return PLocalTime::range(locale.toString(start, pattern), locale.toString(end, pattern));
}

QString averageRating(const QObject *context, double rating)
{
    // The 'f' format with precision 1 always shows one decimal, so 3.96 becomes "3.96"→"4.0".
    return PInsightsStrings::trArgs(PInsightsStrings::avgRatingSuffix, context,
                                    {{QStringLiteral("rating"), QString::number(rating, 'f', 1)}});
}

QString feedbackCount(const QObject *context, int count)
{
    // The count is given both as the placeholder text and as the number the plural form is chosen
    // by.
    return PInsightsStrings::tpArgs(PInsightsStrings::feedbackCountLabel, context,
                                    {{QStringLiteral("count"), QString::number(count)}}, count);
}

QString severityLabel(const QObject *context, const QString &severity)
{
    if (severity == QLatin1String("high"))
        return PInsightsStrings::tr(PInsightsStrings::severityHigh, context);
    if (severity == QLatin1String("low"))
        return PInsightsStrings::tr(PInsightsStrings::severityLow, context);
    return PInsightsStrings::tr(PInsightsStrings::severityMedium, context);
}

QString categoryLabel(const QObject *context, const QString &category)
{
    // An id the feedback categories don't know is shown as it is.
    const std::optional<FeedbackCategory> known = FeedbackCategoryX::fromId(category);
    return known ? feedbackCategoryLabel(context, *known) : category;
}

QString polarityLabel(const QObject *context, const std::optional<QString> &polarity)
{
    // An empty optional never equals a string, so a missing polarity falls through to neutral, as
    // does any unlisted value.
    if (polarity == QStringLiteral("positive"))
        return PInsightsStrings::tr(PInsightsStrings::topicPolarityPositive, context);
    if (polarity == QStringLiteral("negative"))
        return PInsightsStrings::tr(PInsightsStrings::topicPolarityNegative, context);
    if (polarity == QStringLiteral("mixed"))
        return PInsightsStrings::tr(PInsightsStrings::topicPolarityMixed, context);
    return PInsightsStrings::tr(PInsightsStrings::topicPolarityNeutral, context);
}

} // namespace PInsightsTexts
