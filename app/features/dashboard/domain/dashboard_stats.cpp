/*
 * Holds the statistics helpers that need no accumulator: an integer rounding of ratios, the empty
 * statistics with all category rows, the one-decimal average text, and the two quote helpers the
 * evidence ranking uses. fromFeedbacks hands the list to DashboardStatsAccumulator and returns its
 * result.
 */
#include "app/features/dashboard/domain/dashboard_stats.h"

#include "app/features/dashboard/domain/dashboard_stats_accumulator.h"


#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype maxQuoteLength = 180;
}

qint64 dashboardRoundedRatio(qint64 numerator, qint64 denominator)
{
    if (denominator == 0)
        return 0;
    // The result is negative when exactly one operand is.
    const bool negative = (numerator < 0) != (denominator < 0);
    // Magnitudes in unsigned integers, so the halving formula sees only non-negative values; e.g.
    // 435 / 10 gives (870 + 10) / 20 = 44, so 43.5 rounds to 44.
    const quint64 n = quint64(numerator < 0 ? -numerator : numerator);
    const quint64 d = quint64(denominator < 0 ? -denominator : denominator);
    // Halves away from zero: (2n + d) / 2d, in integers so that 43.5 is never 43.4999….
    const quint64 rounded = (2 * n + d) / (2 * d);
    return negative ? -qint64(rounded) : qint64(rounded);
}

DashboardStats DashboardStats::fromFeedbacks(const QList<FeedbackModel> &feedbacks, DashboardPeriod period)
{
    DashboardStatsAccumulator accumulator;
    accumulator.add(feedbacks);
    return accumulator.result(period);
}

DashboardStats DashboardStats::empty(DashboardPeriod period)
{
    DashboardStats stats;
    stats.period = period;
    // Both row lists get one entry per category in FeedbackCategoryX::all order, so result can
    // index them by category.
    for (const FeedbackCategory category : FeedbackCategoryX::all()) {
        GuestTagCategoryStat guest;
        guest.category = category;
        stats.guestTagStats.append(guest);
        ExpandedCategoryStat expanded;
        expanded.category = category;
        stats.expandedStats.append(expanded);
    }
    return stats;
}

QString DashboardStats::averageRatingText() const
{
    // No feedback, or a NaN or infinite average, gives the fixed text instead of a computed one.
    if (totalFeedbacks <= 0 || !std::isfinite(averageRating))
        return u"0.0"_s;
    // The average came from an integer sum; take that sum back (exact for any real count) and
    // round its tenths in integers.
    const qint64 sum = std::llround(averageRating * double(totalFeedbacks));
    const qint64 tenths = dashboardRoundedRatio(sum * 10, totalFeedbacks);
    // The magnitude keeps whole / 10 and whole % 10 non-negative; the sign is written in front
    // separately.
    const qint64 whole = std::llabs(tenths);
    return (tenths < 0 ? u"-"_s : QString()) + QString::number(whole / 10) + u'.' + QString::number(whole % 10);
}

namespace DashboardEvidence {

QString clampQuote(const QString &quote)
{
    if (quote.size() <= maxQuoteLength)
        return quote;
    qsizetype cut = maxQuoteLength;
    // When the cut would fall between the halves of a pair, it moves back one unit, so the result
    // is 179 units plus the ellipsis.
    if (quote.at(cut - 1).isHighSurrogate() && quote.at(cut).isLowSurrogate())
        --cut;
    return quote.left(cut) + QChar(0x2026);
}

QString normalizeQuoteKey(const QString &quote)
{
    const QString lower = quote.toLower();
    QString key;
    key.reserve(lower.size());
    bool pendingBlank = false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        char32_t ch = lower.at(i).unicode();
        // A surrogate pair becomes one code point, so letters and digits beyond the basic plane
        // are tested and kept whole.
        if (lower.at(i).isHighSurrogate() && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1));
            ++i;
        }
        if (ch == U' ') {
            // A blank before any kept character sets nothing, so leading blanks vanish; a pending
            // blank is written only before the next kept character, so trailing blanks vanish and
            // runs collapse.
            pendingBlank = !key.isEmpty();
            continue;
        }
        // Only U+0020 counts as a blank; tabs, line breaks and punctuation are dropped, so "a,b"
        // gives "ab" and "  Cold, SOUP!! " gives "cold soup".
        if (!QChar::isLetter(ch) && !QChar::isDigit(ch))
            continue; // deleted, not replaced
        if (pendingBlank)
            key.append(u' ');
        pendingBlank = false;
        key.append(QChar::fromUcs4(ch));
    }
    return key;
}

} // namespace DashboardEvidence
