#pragma once

#include "platform/state/state.h"

#include <memory>

class PRouter;

// The application's router; built the first time the root watches it, kept for the process.
extern const Provider<std::shared_ptr<PRouter>> routerProvider;
