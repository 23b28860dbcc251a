/*
 * Declares the keys of the dashboard string table together with the table's name and rows. tr and
 * trArgs, which callers use as static members of PDashboardStrings, are not declared here and come
 * from the PTranslatableMixin base, which is given this class as its template argument. Adding a
 * text means a new key here and a matching row in rows().
 */
#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the dashboard area. directBreakdownLine and expandedBreakdownLine are the detail lines
// of the category rows, read with trArgs.
class PDashboardStrings : public PTranslatableMixin<PDashboardStrings>
{
public:
    // The using enum below lets callers write PDashboardStrings::periodAllTime instead of spelling
    // out Key::.
    enum class Key {
        acrossSelectedPeriod,
        averageRatingMetric,
        biggestIssueCategoryBadge,
        biggestIssueErrorState,
        biggestIssueFallbackHeadline,
        biggestIssueGeneratingHeadline,
        biggestIssueGeneratingHelper,
        biggestIssueQuotesLabel,
        biggestIssueViewFeedbacksCta,
        categoryOverviewTitle,
        couldNotLoadDashboard,
        couldNotLoadRestaurant,
        dashboardOverviewTitle,
        dashboardTitle,
        directBreakdownLine,
        directCategoryViewLabel,
        expandedBreakdownLine,
        expandedCategoryViewLabel,
        feedbackVolumeSubtitle,
        feedbackVolumeTitle,
        guestTagOverviewEmpty,
        guestTagOverviewSubtitle,
        noAiSignalsYet,
        outOfFiveStars,
        periodAllTime,
        periodLast24h,
        periodLast30Days,
        periodLast7Days,
        ratingTrendEmptyPlaceholder,
        ratingTrendUnavailable,
        recentFeedbackSnippets,
        recentFeedbackUnavailable,
        totalFeedbackMetric,
        viewAllFeedback,
    };
    using enum Key;

    // The table's name, written the same as the class name.
    static constexpr QStringView tableName = u"PDashboardStrings";
    static const QList<PStringTableRow> &rows();
};
