/*
 * Declares the keys of the guest feedback texts and ties them to the string table named
 * PFeedbackStrings through PTranslatableMixin, which takes the class itself as its parameter.
 * rows(), defined in the .cpp, supplies the texts per locale for these keys. `using enum Key` lets
 * code inside the class name keys without the Key:: prefix, as rows() does with feedbackTitle.
 */
#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the guest feedback area.
class PFeedbackStrings : public PTranslatableMixin<PFeedbackStrings>
{
public:
    // Keys are listed in case-insensitive alphabetical order. Inserting one shifts the underlying
    // values of every key after it, so any number stored for a key would change meaning.
    enum class Key {
        aiAnalysis,
        aiAnalysisSectionTitle,
        aiConfidence,
        aiDetectedCategories,
        aiSummary,
        categoryAtmosphere,
        categoryDrinks,
        categoryFood,
        categoryService,
        categoryValue,
        commentColumnTitle,
        couldNotLoadFeedback,
        couldNotLoadThisFeedback,
        deleteFeedbackDialogMessage,
        deleteFeedbackDialogTitle,
        deleteFeedbackFailed,
        deleteFeedbackFilterMessage,
        deleteFeedbackFilterTitle,
        deleteFeedbackSuccess,
        deleteFeedbackTooltip,
        feedbackDetailsTitle,
        feedbackEmptyAutoMessage,
        feedbackFeedDesktopHeadline,
        feedbackFeedTitle,
        feedbackFilterDeleteFailedToast,
        feedbackFilterNameLabel,
        feedbackFilterNameRequired,
        feedbackFilterSavedToast,
        feedbackFilterSaveFailedToast,
        feedbackFiltersButton,
        feedbackFiltersButtonActive,
        feedbackFiltersLoadFailed,
        feedbackFilterTableMissingToast,
        feedbackNotFound,
        feedbackTitle,
        filterAll,
        filterSectionCategory,
        filterSectionPeriod,
        filterSectionSentiment,
        filterSectionStars,
        filterSectionTable,
        guestFeedbackHeading,
        guestSelectedCategories,
        noAiInsightsAvailableYet,
        noCategorySignalsYet,
        noCommentYet,
        noSavedFeedbackFilters,
        periodFilterAllTime,
        periodFilterLast24h,
        periodFilterLast30Days,
        periodFilterLast7Days,
        polarityFilterAll,
        polarityFilterIssueEvidence,
        polarityFilterNegativeOnly,
        polarityFilterNeutralOnly,
        polarityFilterPositiveOnly,
        polarityMixed,
        polarityNegative,
        polarityNone,
        polarityPositive,
        ratingLabel,
        ratingOutOfFive,
        receivedOnDateTime,
        saveCurrentFeedbackFilter,
        savedFeedbackFilters,
        saveFeedbackFilterAction,
        saveFeedbackFilterDialogTitle,
        selectFeedbackPlaceholder,
        table,
        tableFilterAll,
        tableUnavailable,
    };
    using enum Key;

    // The table's name; it is the class name spelled as text.
    static constexpr QStringView tableName = u"PFeedbackStrings";
    // Defined with the table in feedback_strings.cpp.
    static const QList<PStringTableRow> &rows();
};
