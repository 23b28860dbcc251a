/*
 * Makes PRoute's protected shell constructor public; the shell builder must be set.
 */
#include "platform/router/shell_route.h"

PShellRoute::PShellRoute(ShellBuilder builder, QList<PRoute> routes)
    : PRoute(std::move(builder), std::move(routes))
{
}
