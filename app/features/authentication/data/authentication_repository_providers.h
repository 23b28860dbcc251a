#pragma once

#include "platform/state/state.h"

#include <memory>

class PAuthenticationRepository;

// Watches supabaseDataSourceProvider, loggerProvider and boundedHttpClientProvider; kept for the
// life of the container.
extern const Provider<std::shared_ptr<PAuthenticationRepository>> authenticationRepositoryProvider;
