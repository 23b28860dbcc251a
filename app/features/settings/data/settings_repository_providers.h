#pragma once

#include "platform/state/state.h"

#include <memory>

class PSettingsRepository;

// The user-settings repository over the backend, the local preferences and the bounded client.
extern const Provider<std::shared_ptr<PSettingsRepository>> settingsRepositoryProvider;
