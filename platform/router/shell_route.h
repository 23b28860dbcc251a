#pragma once

#include "platform/router/route.h"

// A route without a path of its own whose widget frames the pages of the routes inside it. The
// shell is built once and stays while navigation moves between its routes: only its content
// changes. It is built again only after every page inside it has left the stack.
//
//     PShellRoute([](QWidget *content, const PRouteState &, const PBuildContext &) { return new PShell(content); },
//                 {PRoute(u"/"_s, dashboard, {PRoute(u"feedback"_s, feed)})})
class PShellRoute : public PRoute
{
public:
    PShellRoute(ShellBuilder builder, QList<PRoute> routes);
};
