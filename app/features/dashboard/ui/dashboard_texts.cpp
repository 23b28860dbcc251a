/*
 * Turns dashboard values into shown text and colours: the period label, the two breakdown lines
 * filled through trArgs with named placeholders, whole-number percentages, and three-step colours
 * for category scores and star ratings. Every text function passes its QObject context on to the
 * string tables' tr or trArgs.
 */
#include "app/features/dashboard/ui/dashboard_texts.h"

#include "app/features/dashboard/ui/locale/dashboard_strings.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/ui/locale/localization.h"


#include <cmath>

using namespace Qt::StringLiterals;

namespace PDashboardTexts {

QString periodLabel(const QObject *context, DashboardPeriod period)
{
    // allTime breaks out to the final return, so any value the switch does not match also reads as
    // all time.
    switch (period) {
    case DashboardPeriod::daily:
        return PDashboardStrings::tr(PDashboardStrings::periodLast24h, context);
    case DashboardPeriod::weekly:
        return PDashboardStrings::tr(PDashboardStrings::periodLast7Days, context);
    case DashboardPeriod::monthly:
        return PDashboardStrings::tr(PDashboardStrings::periodLast30Days, context);
    case DashboardPeriod::allTime:
        break;
    }
    return PDashboardStrings::tr(PDashboardStrings::periodAllTime, context);
}

qint64 roundedPercent(double percentage)
{
    // NaN and infinity give 0, so llround never sees a value it cannot represent; otherwise 12.5
    // gives 13 and -12.5 gives -13.
    if (!std::isfinite(percentage))
        return 0;
    return std::llround(percentage); // halves away from zero
}

QString directBreakdownLine(const QObject *context, qint64 positive, qint64 negative, double share)
{
    // The share goes through roundedPercent, so a share of 12.5 shows as 13.
    return PDashboardStrings::trArgs(PDashboardStrings::directBreakdownLine, context,
                                     {{u"positiveCount"_s, QString::number(positive)},
                                      {u"negativeCount"_s, QString::number(negative)},
                                      {u"share"_s, QString::number(roundedPercent(share))}});
}

QString expandedBreakdownLine(const QObject *context, qint64 positive, qint64 negative, qint64 aiOnly)
{
    return PDashboardStrings::trArgs(PDashboardStrings::expandedBreakdownLine, context,
                                     {{u"positiveCount"_s, QString::number(positive)},
                                      {u"negativeCount"_s, QString::number(negative)},
                                      {u"aiCount"_s, QString::number(aiOnly)}});
}

QColor categoryScoreColor(double percentage)
{
    // Both bounds are inclusive: 70 takes the first colour, 69.9 and 45 the second, 44.9 the
    // third; NaN fails both comparisons and takes the third.
    if (percentage >= 70)
        return QColor(0xFF22C55E);
    if (percentage >= 45)
        return QColor(0xFFEAB308);
    return QColor(0xFFEF4444);
}

QColor ratingColor(int rating)
{
    // Ratings of 5 or more take the first colour as well; 2, 1, 0 and negative ratings all take
    // the last.
    if (rating >= 4)
        return QColor(0xFF22C55E);
    if (rating == 3)
        return QColor(0xFFEAB308);
    return QColor(0xFFEF4444);
}

QString noComment(const QObject *context)
{
    return PFeedbackStrings::tr(PFeedbackStrings::noCommentYet, context);
}

} // namespace PDashboardTexts
