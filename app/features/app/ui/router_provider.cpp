#include "app/features/app/ui/router_provider.h"

#include "app/features/app/ui/router.h"
#include "app/providers/core_providers.h"

const Provider<std::shared_ptr<PRouter>> routerProvider{
    QStringLiteral("routerProvider"),
    [](Ref &ref) { return std::make_shared<PRouter>(ref.read(loggerProvider)); }};
