#pragma once

#include "platform/router/build_context.h"
#include "platform/router/route_state.h"

#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// One entry of the route table: a path pattern, the builder of its page and the routes below it.
// Top-level patterns start with "/" ("/login", "/"); child patterns are relative to their parent
// ("feedback", ":id"). A segment ":name" matches one non-empty path segment and hands it, decoded,
// to the page as pathParameters["name"]. A route is a cheap handle: copies share one definition.
//
// Going to a nested location stacks the pages of every matched route, parent first: going to
// "/settings/account" shows the account page over the settings page over the page of "/".
class PRoute
{
public:
    enum Flag {
        // The page stays when the route matches again with other path parameters: "/feedback/1" ->
        // "/feedback/2" hands the page on screen its new state (PRoutePage) instead of building
        // another one. Without it a page stays only while its matched path is the same (a new
        // query alone never builds a new page).
        KeepPageAcrossParameters = 0x1,
        // The page fills the router's view above every shell (full screen: no sidebar), though the
        // route sits inside a shell's routes; the pages of the routes below it do too. Pushing it
        // from a page inside the shell covers the shell, which waits underneath as it was.
        AboveShells = 0x2,
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    using Builder = std::function<QWidget *(const PRouteState &state, const PBuildContext &context)>;
    // Builds a shell around `content`, the router's host of the pages inside the shell; the shell
    // places it in its layout. `state` is the state of the page the shell first shows.
    using ShellBuilder =
        std::function<QWidget *(QWidget *content, const PRouteState &state, const PBuildContext &context)>;

    PRoute(QString path, Builder builder, QList<PRoute> routes = {}, Flags flags = {});

    bool isShell() const;
    // Empty for a shell.
    const QString &path() const;
    const QList<PRoute> &routes() const;
    const Builder &builder() const;
    const ShellBuilder &shellBuilder() const;
    Flags flags() const;

    // Two handles name the same route when they share the definition.
    const void *id() const;

protected:
    PRoute(ShellBuilder shellBuilder, QList<PRoute> routes);

private:
    struct Definition;
    std::shared_ptr<const Definition> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PRoute::Flags)
