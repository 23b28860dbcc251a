#include "app/features/app/domain/app_link_providers.h"

#include "app/features/app/ui/router.h"
#include "app/features/app/ui/router_provider.h"
#include "app/providers/core_providers.h"
#include "app/utils/incoming_links.h"
#include "platform/errors/exceptions.h"

const NotifierProvider<AppLinkNotifier> appLinkProvider{QStringLiteral("appLinkProvider")};

const Provider<AppLinkNavigation> appLinkNavigationProvider{
    QStringLiteral("appLinkNavigationProvider"), [](Ref &ref) {
        return AppLinkNavigation([ref](const QString &route) {
            const std::shared_ptr<PRouter> router = ref.read(routerProvider);
            if (!router)
                throw PStateError(QStringLiteral("No router to navigate with"));
            router->go(route);
        });
    }};

const Provider<std::chrono::milliseconds> appLinkForgetDelayProvider{
    QStringLiteral("appLinkForgetDelayProvider"), [](Ref &) { return AppLinkNotifier::defaultForgetDelay; }};

const Provider<QList<QUrl>> appLinkWebOriginsProvider{QStringLiteral("appLinkWebOriginsProvider"),
                                                     [](Ref &) { return configuredLinkOrigins(); }};
