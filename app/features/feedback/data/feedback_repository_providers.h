#pragma once

#include "platform/state/state.h"

#include <memory>

class PFeedbackRepository;
class PFeedbackFilterPresetRepository;

// Both watch supabaseDataSourceProvider and loggerProvider and are kept once built (one repository
// each for the life of the container).
extern const Provider<std::shared_ptr<PFeedbackRepository>> feedbackRepositoryProvider;
extern const Provider<std::shared_ptr<PFeedbackFilterPresetRepository>> feedbackFilterPresetRepositoryProvider;
