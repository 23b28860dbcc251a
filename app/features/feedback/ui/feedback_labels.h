#pragma once

#include "app/features/feedback/domain/feedback_category.h"

#include <QString>

class QObject;

// The category's name in the interface language of the screen that shows it.
QString feedbackCategoryLabel(const QObject *context, FeedbackCategory category);
