#pragma once

#include "platform/router/route.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Finds the chain of routes a path leads through. The routes are tried in table order, depth
// first; the first chain whose last route consumes the whole path wins. A shell consumes no
// segment: its routes are tried in its place. The path is split at the raw "/" before its
// segments are decoded, so "/feedback/a%2Fb" is two segments and ":id" receives "a/b".
class PRouteMatcher
{
public:
    struct Level
    {
        PRoute route;
        // The part of the path matched up to and including this route ("/feedback"), and the
        // pattern up to it ("/feedback/:id"). A shell repeats its parent's.
        QString matchedLocation;
        QString fullPath;
        // The parameters matched up to and including this route.
        QMap<QString, QString> pathParameters;
    };

    struct Match
    {
        QList<Level> levels; // outermost first; the last one is the matched route
        QMap<QString, QString> pathParameters; // all of them
    };

    // Throws PArgumentError when a top-level path does not start with "/", a child path does (or
    // is empty), or a parameter has no name.
    static void validate(const QList<PRoute> &routes);

    // `path` is a canonical path as in PRouteState::path. Nothing when no route matches.
    static std::optional<Match> match(const QList<PRoute> &routes, const QString &path);
};
