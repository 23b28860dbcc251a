#pragma once

#include "platform/state/state.h"

#include <memory>

class PRestaurantRepository;

// Watches supabaseDataSourceProvider and loggerProvider; kept once built.
extern const Provider<std::shared_ptr<PRestaurantRepository>> restaurantRepositoryProvider;
