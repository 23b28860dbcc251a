/*
 * Bridges the provider container to a Qt signal: each change of the authentication or
 * current-restaurant provider emits changed.
 */
#include "app/features/app/ui/router_refresh_notifier.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"

PRouterRefreshNotifier::PRouterRefreshNotifier(ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , m_authSubscription(container.listen(authNotifierProvider, [this](const auto &) { emit changed(); }))
    , m_restaurantSubscription(container.listen(restaurantNotifierProvider, [this](const auto &) { emit changed(); }))
{
}

PRouterRefreshNotifier::~PRouterRefreshNotifier()
{
    // Both listeners capture this, so they are closed while the notifier still exists.
    m_authSubscription.close();
    m_restaurantSubscription.close();
}
