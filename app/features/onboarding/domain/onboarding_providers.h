#pragma once

#include "app/features/onboarding/domain/onboarding_notifier.h"
#include "platform/state/state.h"

// The onboarding step; kept for the life of the container.
extern const NotifierProvider<OnboardingNotifier> onboardingNotifierProvider;
