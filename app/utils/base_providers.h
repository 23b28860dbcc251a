#pragma once

#include "app/utils/parlivo_logger.h"
#include "platform/state/state.h"

// What the lowest layer reads from the dependency container; core_providers.h offers these with
// the other shared services.

// The application logger. Must be overridden at container creation (start-up creates it first).
extern const Provider<ParlivoLoggerPtr> loggerProvider;

// The one container of the process, set by start-up before the root runs; null before that.
// Code outside the screen tree (router redirect, web-link lookups) reads providers through it.
ProviderContainer *appContainer();
void setAppContainer(ProviderContainer *container);
