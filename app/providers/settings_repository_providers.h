#pragma once

#include "platform/state/state.h"

#include <memory>

class PSettingsRepository;

// The user-settings repository over the backend and the local preferences.
extern const Provider<std::shared_ptr<PSettingsRepository>> settingsRepositoryProvider;
