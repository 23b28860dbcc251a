/*
 * Defines two providers: one builds the single PRouter from the container's logger, the other
 * wraps navigation by route, so app links reach that router through go.
 */
#include "app/features/app/ui/router_provider.h"

#include "app/features/app/domain/app_link_providers.h"
#include "app/features/app/ui/router.h"
#include "app/providers/core_providers.h"
#include "platform/errors/exceptions.h"

const Provider<std::shared_ptr<PRouter>> routerProvider{
    QStringLiteral("routerProvider"),
    [](Ref &ref) { return std::make_shared<PRouter>(ref.read(loggerProvider)); }};

const Provider<AppLinkNavigation> appLinkNavigationProvider{
    QStringLiteral("appLinkNavigationProvider"), [](Ref &ref) {
        return AppLinkNavigation([ref](const QString &route) {
            const std::shared_ptr<PRouter> router = ref.read(routerProvider);
            // A null router makes the link navigation throw PStateError instead of doing nothing.
            if (!router)
                throw PStateError(QStringLiteral("No router to navigate with"));
            router->go(route);
        });
    }};
