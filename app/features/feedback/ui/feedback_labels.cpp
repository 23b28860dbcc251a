/*
 * Maps each FeedbackCategory and FeedbackPolarity value to its translated text. Each function
 * switches over the enum and passes the caller's `context` to PFeedbackStrings::tr.
 */
#include "app/features/feedback/ui/feedback_labels.h"

#include "app/features/feedback/ui/locale/feedback_strings.h"

QString feedbackCategoryLabel(const QObject *context, FeedbackCategory category)
{
    // No default case, so every enum value must have its own case.
    switch (category) {
    case FeedbackCategory::food:
        return PFeedbackStrings::tr(PFeedbackStrings::categoryFood, context);
    case FeedbackCategory::drinks:
        return PFeedbackStrings::tr(PFeedbackStrings::categoryDrinks, context);
    case FeedbackCategory::service:
        return PFeedbackStrings::tr(PFeedbackStrings::categoryService, context);
    case FeedbackCategory::atmosphere:
        return PFeedbackStrings::tr(PFeedbackStrings::categoryAtmosphere, context);
    case FeedbackCategory::value:
        return PFeedbackStrings::tr(PFeedbackStrings::categoryValue, context);
    }
    // A value outside the listed cases gives an empty string.
    return {};
}

QString feedbackPolarityLabel(const QObject *context, FeedbackPolarity polarity)
{
    switch (polarity) {
    case FeedbackPolarity::positive:
        return PFeedbackStrings::tr(PFeedbackStrings::polarityPositive, context);
    case FeedbackPolarity::negative:
        return PFeedbackStrings::tr(PFeedbackStrings::polarityNegative, context);
    case FeedbackPolarity::mixed:
        return PFeedbackStrings::tr(PFeedbackStrings::polarityMixed, context);
    case FeedbackPolarity::none:
        return PFeedbackStrings::tr(PFeedbackStrings::polarityNone, context);
    }
    return {};
}
