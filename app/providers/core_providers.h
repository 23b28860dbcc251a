#pragma once

#include "app/utils/parlivo_logger.h"
#include "platform/state/state.h"

#include <memory>

class PBoundedHttpClient;
class PConnection;
class PDesign;
class PMessageToast;
class PSharedPrefsDataSource;
class PSupabaseDataSource;

// The shared services of the dependency container that belong to no single feature.

// Must be overridden at container creation (start-up creates them before the first screen).
extern const Provider<ParlivoLoggerPtr> loggerProvider;
extern const Provider<std::shared_ptr<PDesign>> designProvider;
extern const Provider<std::shared_ptr<PConnection>> connectionProvider;
extern const Provider<std::shared_ptr<PSharedPrefsDataSource>> sharedPrefsDataSourceProvider;
extern const Provider<std::shared_ptr<PSupabaseDataSource>> supabaseDataSourceProvider;

// A new bounded HTTP client with its defaults, closed when the provider is disposed.
extern const Provider<std::shared_ptr<PBoundedHttpClient>> boundedHttpClientProvider;
// The toast service; pages read it, never watch it.
extern const Provider<std::shared_ptr<PMessageToast>> messageToastProvider;

// The one container of the process, set by start-up before the root runs; null before that.
// Code outside the screen tree (router redirect, web-link lookups) reads providers through it.
ProviderContainer *appContainer();
void setAppContainer(ProviderContainer *container);
