/*
 * Defines the onboarding step provider, giving it its name as a string.
 */
#include "app/features/onboarding/domain/onboarding_providers.h"

const NotifierProvider<OnboardingNotifier> onboardingNotifierProvider{QStringLiteral("onboardingNotifierProvider")};
