#pragma once

#include "platform/state/provider_override.h"

#include <vector>

// The services that one part of the application declares and another provides, bound here, where
// every feature is known, so that no feature and no shared layer reaches into another for them:
// - restaurantSelectionStoreProvider (declared by the restaurant feature): a picked restaurant is
//   stored through the settings feature's write queue of the owner's settings row;
// - compactRestaurantSwitcherProvider (declared with the branded app bar): the restaurant feature's
//   compact switcher.
// Each declaration fails loudly when it is read unbound. Start-up adds these to the container
// (PAppStartup::bindings), and so does every test container.
std::vector<ProviderOverride> featureBindings();
