#pragma once

#include "app/features/app/domain/app_link_notifier.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

// Deep links: the notifier and what it navigates with.

// Replaces the current location with the route.
using AppLinkNavigation = std::function<void(const QString &route)>;

// The deep-link notifier; kept for the process. The application root watches it.
extern const NotifierProvider<AppLinkNotifier> appLinkProvider;
// Goes to the route with routerProvider's router (read when a link is handled). Defined with the
// router (ui/router_provider.cpp), which the links' domain code does not include.
extern const Provider<AppLinkNavigation> appLinkNavigationProvider;
// The web origins whose links are followed: configuredLinkOrigins() (the web portal and the backend).
extern const Provider<QList<QUrl>> appLinkWebOriginsProvider;
// How long an accepted link's route suppresses the same route: AppLinkNotifier::defaultForgetDelay.
extern const Provider<std::chrono::milliseconds> appLinkForgetDelayProvider;
