/*
 * Defines the providers of the restaurant chain and its two settings. The list and the current
 * restaurant have Retry::off(), while the selected id uses the container's default retry. The
 * selection store has no default and must be overridden, and the bootstrap timeout defaults to the
 * list notifier's constant.
 */
#include "app/features/restaurant/domain/restaurant_providers.h"

const AsyncNotifierProvider<RestaurantListNotifier> restaurantListProvider{QStringLiteral("restaurantListProvider"),
                                                                           Retry::off()};

const AsyncNotifierProvider<SelectedRestaurantIdNotifier> selectedRestaurantIdProvider{
    QStringLiteral("selectedRestaurantIdProvider")};

const AsyncNotifierProvider<RestaurantNotifier> restaurantNotifierProvider{
    QStringLiteral("restaurantNotifierProvider"), Retry::off()};

const Provider<RestaurantSelectionStore> restaurantSelectionStoreProvider =
    Provider<RestaurantSelectionStore>::mustBeOverridden(QStringLiteral("restaurantSelectionStoreProvider"));

const Provider<std::chrono::milliseconds> restaurantBootstrapTimeoutProvider{
    QStringLiteral("restaurantBootstrapTimeoutProvider"),
    [](Ref &) { return RestaurantListNotifier::defaultBootstrapTimeout; }};
