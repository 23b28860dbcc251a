#pragma once

#include "app/features/restaurant/domain/restaurant_list_notifier.h"
#include "app/features/restaurant/domain/restaurant_notifier.h"
#include "app/features/restaurant/domain/selected_restaurant_id_notifier.h"
#include "platform/state/state.h"

#include <chrono>

// The chain that decides the current restaurant: list → selected id → current restaurant. All kept
// for the life of the container.

// Watches authNotifierProvider. No automatic retry.
extern const AsyncNotifierProvider<RestaurantListNotifier> restaurantListProvider;
// Watches authNotifierProvider; reads the list. The container's default retry.
extern const AsyncNotifierProvider<SelectedRestaurantIdNotifier> selectedRestaurantIdProvider;
// Watches the list and the selected id. No automatic retry.
extern const AsyncNotifierProvider<RestaurantNotifier> restaurantNotifierProvider;
// How long the list load may take: 15 s (zero or less also counts as 15 s).
extern const Provider<std::chrono::milliseconds> restaurantBootstrapTimeoutProvider;
