/*
 * Turns feedback models and filter state into the texts and colours the feedback screens show,
 * through functions that keep no state. categoryBadges merges the two tag lists per category;
 * badgeLabel and toneColor render a badge. cardPills then tops the badges up with AI-found
 * categories. commentPreview, relativeAge and confidencePercent format single values. The
 * per-filter label functions feed activeFilterLabels, and all translations go through the caller's
 * `context`.
 */
#include "app/features/feedback/ui/feedback_texts.h"

#include "app/features/feedback/ui/feedback_labels.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/ui/locale/general_strings.h"
#include "app/utils/local_time.h"


#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace PFeedbackTexts {

QList<FeedbackCategoryBadge> categoryBadges(const FeedbackModel &feedback)
{
    QList<FeedbackCategoryBadge> badges;
    // Going through all() fixes the order to the category order, whatever order the tags were in.
    // A category in neither list gets no badge.
    for (const FeedbackCategory category : FeedbackCategoryX::all()) {
        const bool praised = feedback.tags().contains(category);
        const bool criticised = feedback.negativeTags().contains(category);
        // Food in both lists gives one mixed badge, shown as "+/- " and its name.
        if (praised && criticised)
            badges.append({category, FeedbackBadgeTone::mixed});
        else if (criticised)
            badges.append({category, FeedbackBadgeTone::negative});
        else if (praised)
            badges.append({category, FeedbackBadgeTone::positive});
    }
    return badges;
}

QString badgeLabel(const QObject *context, const FeedbackCategoryBadge &badge)
{
    QString prefix;
    // `prefix` stays empty for a tone outside these cases.
    switch (badge.tone) {
    case FeedbackBadgeTone::positive:
        prefix = u"+ "_s;
        break;
    case FeedbackBadgeTone::negative:
        prefix = u"- "_s;
        break;
    case FeedbackBadgeTone::mixed:
        prefix = u"+/- "_s;
        break;
    }
    return prefix + feedbackCategoryLabel(context, badge.category);
}

QColor toneColor(FeedbackBadgeTone tone)
{
    // These match polarityColor's light-theme values for the verdict of the same name.
    switch (tone) {
    case FeedbackBadgeTone::positive:
        return QColor::fromRgba(0xFF22C55E);
    case FeedbackBadgeTone::negative:
        return QColor::fromRgba(0xFFEF4444);
    case FeedbackBadgeTone::mixed:
        return QColor::fromRgba(0xFFEAB308);
    }
    return {};
}

QColor polarityColor(FeedbackPolarity polarity, bool dark)
{
    // `dark` picks the first value of each pair.
    switch (polarity) {
    case FeedbackPolarity::positive:
        return QColor::fromRgba(dark ? 0xFF66D98A : 0xFF22C55E);
    case FeedbackPolarity::negative:
        return QColor::fromRgba(dark ? 0xFFF56565 : 0xFFEF4444);
    case FeedbackPolarity::mixed:
        return QColor::fromRgba(dark ? 0xFFF5C842 : 0xFFEAB308);
    case FeedbackPolarity::none:
        return QColor::fromRgba(dark ? 0xFF9A9AB0 : 0xFF6B7280);
    }
    return {};
}

QList<CardPill> cardPills(const QObject *context, const FeedbackModel &feedback)
{
    QList<CardPill> pills;
    // Badges come first. The return at three means AI categories are added only when every badge
    // fit.
    const QList<FeedbackCategoryBadge> badges = categoryBadges(feedback);
    for (const FeedbackCategoryBadge &badge : badges) {
        // Four badges give the first three and nothing else.
        if (pills.size() == 3)
            return pills;
        pills.append({badgeLabel(context, badge), toneColor(badge.tone)});
    }
    for (const FeedbackCategory category : feedback.relevantCategories()) {
        if (pills.size() == 3)
            break;
        // Reached only after every badge was added, so this skips categories already shown as
        // badges. With two badges and relevant categories [service, value], where service is
        // tagged, value becomes the third pill.
        if (feedback.tags().contains(category) || feedback.negativeTags().contains(category))
            continue;
        // The invalid QColor marks the pill as neutral.
        pills.append({feedbackCategoryLabel(context, category), QColor()});
    }
    return pills;
}

QString commentPreview(const QString &comment)
{
    // The limit counts UTF-16 units, not characters.
    constexpr qsizetype limit = 120;
    if (comment.size() <= limit)
        return comment;
    qsizetype cut = limit;
    // Index 119 is the 120th unit, and index 120 exists because the size is over 120. If a
    // surrogate pair sits at 119–120, the cut moves to 119 so the pair is not split.
    if (comment.at(cut - 1).isHighSurrogate() && comment.at(cut).isLowSurrogate())
        --cut;
    return comment.left(cut) + u"..."_s;
}

QString relativeAge(const QObject *context, const PUtcTimestamp &createdAt, const PUtcTimestamp &now)
{
    // A createdAt later than now clamps to 0. The divisions below truncate: 59 s is "0m ago", 90
    // min is "1h ago".
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(now - createdAt).count());
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return PGeneralStrings::trArgs(PGeneralStrings::relativeMinutesAgo, context, {{u"n"_s, minutes}});
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return PGeneralStrings::trArgs(PGeneralStrings::relativeHoursAgo, context, {{u"n"_s, hours}});
    const qint64 days = hours / 24;
    if (days < 7)
        return PGeneralStrings::trArgs(PGeneralStrings::relativeDaysAgo, context, {{u"n"_s, days}});
    // At seven days or more the local date is shown instead.
    return PLocalTime::dayMonthYear(createdAt);
}

int confidencePercent(double confidence)
{
    // 0.876 becomes 87.6, which rounds to 88. 0.125 becomes 12.5, which rounds to 13, halves going
    // away from zero.
    const double percent = confidence * 100.0;
    // NaN or infinity gives 0.
    if (!std::isfinite(percent))
        return 0;
    // The clamp comes before the cast, since converting an out-of-range double to int is
    // undefined.
    const double clamped = std::clamp(percent, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
    return int(std::lround(clamped));
}

QString periodLabel(const QObject *context, FeedbackPeriodScope period)
{
    switch (period) {
    case FeedbackPeriodScope::all:
        return PFeedbackStrings::tr(PFeedbackStrings::periodFilterAllTime, context);
    case FeedbackPeriodScope::last24h:
        return PFeedbackStrings::tr(PFeedbackStrings::periodFilterLast24h, context);
    case FeedbackPeriodScope::last7Days:
        return PFeedbackStrings::tr(PFeedbackStrings::periodFilterLast7Days, context);
    case FeedbackPeriodScope::last30Days:
        return PFeedbackStrings::tr(PFeedbackStrings::periodFilterLast30Days, context);
    }
    return {};
}

QString ratingLabel(const QObject *context, FeedbackRatingScope rating)
{
    // A scope with a star count reads as the bare number, e.g. "4"; any other scope reads as
    // "All".
    if (const std::optional<int> stars = FeedbackRatingScopeX::rating(rating))
        return QString::number(*stars);
    return PFeedbackStrings::tr(PFeedbackStrings::filterAll, context);
}

QString categoryFilterLabel(const QObject *context, FeedbackFilter category)
{
    // A scope naming one category shows that category's name; otherwise "All".
    if (const std::optional<FeedbackCategory> named = FeedbackFilterX::category(category))
        return feedbackCategoryLabel(context, *named);
    return PFeedbackStrings::tr(PFeedbackStrings::filterAll, context);
}

QString polarityScopeLabel(const QObject *context, FeedbackPolarityScope polarity)
{
    switch (polarity) {
    case FeedbackPolarityScope::all:
        return PFeedbackStrings::tr(PFeedbackStrings::polarityFilterAll, context);
    case FeedbackPolarityScope::positiveOnly:
        return PFeedbackStrings::tr(PFeedbackStrings::polarityFilterPositiveOnly, context);
    case FeedbackPolarityScope::neutralOnly:
        return PFeedbackStrings::tr(PFeedbackStrings::polarityFilterNeutralOnly, context);
    case FeedbackPolarityScope::negativeOnly:
        return PFeedbackStrings::tr(PFeedbackStrings::polarityFilterNegativeOnly, context);
    case FeedbackPolarityScope::issueEvidence:
        return PFeedbackStrings::tr(PFeedbackStrings::polarityFilterIssueEvidence, context);
    }
    return {};
}

QStringList activeFilterLabels(const QObject *context, const FeedbackFiltersState &filters,
                               const QList<TableModel> &tables)
{
    QStringList labels;
    // Only filters not at their "all" value add a label, so a fully open filter state gives an
    // empty list.
    if (filters.period != FeedbackPeriodScope::all)
        labels.append(periodLabel(context, filters.period));
    if (filters.rating != FeedbackRatingScope::all)
        labels.append(ratingLabel(context, filters.rating));
    if (filters.tableId) {
        // If the table is not found, the filter still counts and shows "Table unavailable".
        labels.append(resolveFeedbackTableLabel(filters.tableId, tables)
                          .value_or(PFeedbackStrings::tr(PFeedbackStrings::tableUnavailable, context)));
    }
    if (filters.category != FeedbackFilter::all)
        labels.append(categoryFilterLabel(context, filters.category));
    if (filters.polarity != FeedbackPolarityScope::all)
        labels.append(polarityScopeLabel(context, filters.polarity));
    return labels;
}

} // namespace PFeedbackTexts
