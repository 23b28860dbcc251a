#pragma once

#include "app/features/feedback/domain/feedback_filter_presets_notifier.h"
#include "app/features/feedback/domain/feedback_filters_notifier.h"
#include "app/features/feedback/domain/feedback_notifier.h"
#include "app/features/feedback/domain/feedback_model.h"
#include "app/features/feedback/domain/feedback_revision_notifier.h"
#include "platform/state/state.h"
#include "platform/time/utc_timestamp.h"

#include <chrono>
#include <functional>

// The feed's filters, in memory for the life of the container.
extern const NotifierProvider<FeedbackFiltersNotifier> feedbackFiltersNotifierProvider;
// The feed of the current restaurant. Kept for the life of the container; no automatic retry: a
// failed first page stays failed until something invalidates it or an input changes.
extern const AsyncNotifierProvider<FeedbackNotifier> feedbackNotifierProvider;
// The current restaurant's saved filters, oldest first. Kept; the container's default retry.
extern const AsyncNotifierProvider<FeedbackFilterPresetsNotifier> feedbackFilterPresetsNotifierProvider;
// One feedback by id (none when no row has it), for the detail page and pane. Disposed once nothing
// watches it; no automatic retry (the error panel offers one).
extern const FutureProviderFamily<std::optional<FeedbackModel>, QString> feedbackDetailNotifierProvider;
// Deletes feedback and goes up whenever a feedback of the current restaurant is deleted. What shows
// figures or texts derived from the feedback (dashboard statistics, AI summaries) listens to it and
// reloads.
extern const NotifierProvider<FeedbackRevisionNotifier> feedbackRevisionProvider;
// How long loading the saved filters may take: 10 s.
extern const Provider<std::chrono::milliseconds> feedbackFilterPresetLoadTimeoutProvider;
