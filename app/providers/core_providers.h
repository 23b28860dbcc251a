#pragma once

#include "app/utils/base_providers.h"
#include "app/utils/parlivo_logger.h"
#include "platform/state/state.h"
#include "platform/time/utc_timestamp.h"

#include <functional>
#include <memory>

class PBoundedHttpClient;
class PConnection;
class PDesign;
class PSharedPrefsDataSource;
class PSupabaseDataSource;

// The shared services of the dependency container that belong to no single feature (with the
// logger and the process's container of base_providers.h; the toast service is declared with it,
// in app/ui/widgets/message_toast.h).

// Must be overridden at container creation (start-up creates them before the first screen).
extern const Provider<std::shared_ptr<PDesign>> designProvider;
extern const Provider<std::shared_ptr<PConnection>> connectionProvider;
extern const Provider<std::shared_ptr<PSharedPrefsDataSource>> sharedPrefsDataSourceProvider;
extern const Provider<std::shared_ptr<PSupabaseDataSource>> supabaseDataSourceProvider;

// A new bounded HTTP client with its defaults, closed when the provider is disposed.
extern const Provider<std::shared_ptr<PBoundedHttpClient>> boundedHttpClientProvider;
// What "now" is for periods and schedules: the system clock unless overridden (tests set a time).
extern const Provider<std::function<PUtcTimestamp()>> clockProvider;
