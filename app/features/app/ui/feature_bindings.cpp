/*
 * Builds the overrides that bind the restaurant selection store to the settings notifier and the
 * compact switcher slot to the restaurant feature's compact switcher.
 */
#include "app/features/app/ui/feature_bindings.h"

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/ui/widgets/branded_app_bar.h"

std::vector<ProviderOverride> featureBindings()
{
    return {
        restaurantSelectionStoreProvider.overrideWith([](Ref &ref) {
            // The store holds a copy of ref; each pick calls updateSelectedRestaurantId and
            // returns its result.
            return RestaurantSelectionStore([ref](QString restaurantId) {
                return ref.notifier(settingsNotifierProvider).updateSelectedRestaurantId(restaurantId);
            });
        }),
        compactRestaurantSwitcherProvider.overrideWithValue(
            PCompactRestaurantSwitcherBuilder([](ProviderContainer &container, QWidget *parent) -> QWidget * {
                // Each call builds a new compact switcher owned by the given parent.
                return new RestaurantSwitcher(container, /*compact*/ true, parent);
            })),
    };
}
