#pragma once

#include "app/features/settings/domain/settings_mutation_pending_notifier.h"
#include "app/features/settings/domain/settings_notifier.h"
#include "platform/state/state.h"

#include <chrono>

// The signed-in user's settings row (default settings when signed out); kept for the life of the
// container.
extern const AsyncNotifierProvider<SettingsNotifier> settingsNotifierProvider;
// Whether a settings write is queued or running.
extern const NotifierProvider<SettingsMutationPendingNotifier> settingsMutationPendingProvider;
// The limit of each step of loading or creating the row: 15 seconds; zero or negative counts as 15.
extern const Provider<std::chrono::milliseconds> settingsBootstrapTimeoutProvider;
// The limit of each settings write (and of its error report and zone detection): 15 seconds; zero
// or negative counts as 15.
extern const Provider<std::chrono::milliseconds> settingsMutationTimeoutProvider;
