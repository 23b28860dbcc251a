#include "app/features/feedback/domain/feedback_providers.h"

const NotifierProvider<FeedbackFiltersNotifier> feedbackFiltersNotifierProvider{
    QStringLiteral("feedbackFiltersNotifierProvider")};

const AsyncNotifierProvider<FeedbackNotifier> feedbackNotifierProvider{QStringLiteral("feedbackNotifierProvider"),
                                                                       Retry::off()};

const AsyncNotifierProvider<FeedbackFilterPresetsNotifier> feedbackFilterPresetsNotifierProvider{
    QStringLiteral("feedbackFilterPresetsNotifierProvider")};

const Provider<std::chrono::milliseconds> feedbackFilterPresetLoadTimeoutProvider{
    QStringLiteral("feedbackFilterPresetLoadTimeoutProvider"),
    [](Ref &) { return FeedbackFilterPresetsNotifier::defaultLoadTimeout; }};


