#pragma once

#include "app/features/authentication/data/authentication_repository_providers.h"
#include "app/features/authentication/domain/auth_notifier.h"
#include "platform/state/state.h"

#include <chrono>

// The authentication state of the application; kept for the life of the container.
extern const NotifierProvider<AuthNotifier> authNotifierProvider;
// How long AuthNotifier waits for a sign-in (and the cleanup after a failed one): 15 seconds. A zero
// or negative value counts as 15 seconds.
extern const Provider<std::chrono::milliseconds> authOperationTimeoutProvider;
