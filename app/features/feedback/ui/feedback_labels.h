#pragma once

#include "app/features/feedback/domain/feedback_category.h"

#include <QString>

class QObject;

// The category's name in the interface language of the screen that shows it.
QString feedbackCategoryLabel(const QObject *context, FeedbackCategory category);
// The AI verdict's name ("Positive", "Not mentioned", …) in the interface language.
QString feedbackPolarityLabel(const QObject *context, FeedbackPolarity polarity);
