#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/ui/widgets/branded_app_bar.h"

// The branded app bar's switcher, declared with the bar: the compact restaurant switcher.
const Provider<PCompactRestaurantSwitcherBuilder> compactRestaurantSwitcherProvider{
    QStringLiteral("compactRestaurantSwitcherProvider"), [](Ref &) -> PCompactRestaurantSwitcherBuilder {
        return [](ProviderContainer &container, QWidget *parent) -> QWidget * {
            return new RestaurantSwitcher(container, /*compact*/ true, parent);
        };
    }};
