/*
 * Defines the deep-link notifier's provider, a forget delay fixed at
 * AppLinkNotifier::defaultForgetDelay, and the followed web origins taken from
 * configuredLinkOrigins().
 */
#include "app/features/app/domain/app_link_providers.h"

#include "app/utils/incoming_links.h"

const NotifierProvider<AppLinkNotifier> appLinkProvider{QStringLiteral("appLinkProvider")};

const Provider<std::chrono::milliseconds> appLinkForgetDelayProvider{
    QStringLiteral("appLinkForgetDelayProvider"), [](Ref &) { return AppLinkNotifier::defaultForgetDelay; }};

const Provider<QList<QUrl>> appLinkWebOriginsProvider{QStringLiteral("appLinkWebOriginsProvider"),
                                                     [](Ref &) { return configuredLinkOrigins(); }};
