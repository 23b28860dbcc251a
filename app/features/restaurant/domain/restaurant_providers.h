#pragma once

#include "app/features/restaurant/domain/restaurant_list_notifier.h"
#include "app/features/restaurant/domain/restaurant_notifier.h"
#include "app/features/restaurant/domain/selected_restaurant_id_notifier.h"
#include "platform/state/state.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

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

// Stores a picked restaurant's id in the signed-in owner's settings row ("selected_restaurant_id").
// The settings feature owns that row's write queue, so the composition root binds this provider to
// it (featureBindings, app/features/app/ui/feature_bindings.h): a pick is written after the settings
// writes asked for before it, so quick picks are stored in the order they were made. Fails without
// a signed-in session; failures reach the caller unreported. Unbound, reading it fails with
// "restaurantSelectionStoreProvider must be overridden at ProviderContainer creation".
using RestaurantSelectionStore = std::function<QCoro::Task<void>(QString restaurantId)>;
extern const Provider<RestaurantSelectionStore> restaurantSelectionStoreProvider;
