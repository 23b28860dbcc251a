#pragma once

#include "platform/state/state.h"

#include <memory>

class PAuthenticationRepository;

// Watches supabaseDataSourceProvider and loggerProvider; kept for the life of the container.
extern const Provider<std::shared_ptr<PAuthenticationRepository>> authenticationRepositoryProvider;
