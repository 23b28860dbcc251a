/*
 * Declares the key set of the insights texts together with the table name and the rows() accessor
 * that insights_strings.cpp defines. The class derives from PTranslatableMixin with itself as the
 * parameter, and callers look texts up through its static tr and tpArgs with a key and a widget.
 */
#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the AI insights area.
class PInsightsStrings : public PTranslatableMixin<PInsightsStrings>
{
public:
    // The `using enum Key` after this enum lets callers write PInsightsStrings::problemsTitle
    // instead of Key::problemsTitle.
    enum class Key {
        aiInsightsAppBarTitle,
        aiInsightsTitle,
        avgRatingSuffix,
        couldNotLoadAiInsights,
        currentAnalysisPeriod,
        deleteSummaryDialogMessage,
        deleteSummaryDialogTitle,
        deleteSummaryFailed,
        deleteSummarySuccess,
        deleteSummaryTooltip,
        feedbackCountLabel,
        generateSummaryNow,
        generatingSummaryNow,
        nextSummaryAt,
        nextSummaryLabel,
        nextSummaryScheduleNote,
        noInsightsCollectMessage,
        noInsightsNextSummaryHint,
        noInsightsYet,
        problemsSubtitle,
        problemsTitle,
        recognitionsSubtitle,
        recognitionsTitle,
        regenerateSummaryNow,
        severityHigh,
        severityLow,
        severityMedium,
        summaryAlreadyCurrent,
        summaryDetailsTitle,
        summaryGeneratedSuccess,
        summaryNoFeedbackInPeriod,
        summaryNotFound,
        summaryTriggerFailed,
        topThemes,
        topThemesSubtitle,
        topicMetaLabel,
        topicPolarityMixed,
        topicPolarityNegative,
        topicPolarityNeutral,
        topicPolarityPositive,
    };
    using enum Key;

    // A compile-time view of a UTF-16 literal that spells the class name.
    static constexpr QStringView tableName = u"PInsightsStrings";
    static const QList<PStringTableRow> &rows();
};
