/*
 * Validates a route table and matches a canonical path against it by depth-first search. match()
 * splits the path into raw segments and decodes each one; matchRoutes then walks the table in
 * order. Each candidate works on a copy of the match so far, and the copy is kept only when its
 * branch consumes every segment. Shells add a level but consume no segment.
 */
#include "platform/router/route_matcher.h"

#include "platform/errors/exceptions.h"

#include <QUrl>

namespace {

QStringList patternSegments(const QString &pattern)
{
    return pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// An absolute child replaces the parent; otherwise one slash joins them: "/" and "feedback" give
// "/feedback", "/feedback" and ":id" give "/feedback/:id".
QString joinPattern(const QString &parent, const QString &child)
{
    if (child.startsWith(QLatin1Char('/')))
        return child;
    return parent.endsWith(QLatin1Char('/')) ? parent + child : parent + QLatin1Char('/') + child;
}

// A shell passes its own level on, so routes directly inside a top-level shell must still start
// with "/". The first bad path throws.
void validateRoutes(const QList<PRoute> &routes, bool topLevel)
{
    for (const PRoute &route : routes) {
        if (route.isShell()) {
            validateRoutes(route.routes(), topLevel);
            continue;
        }
        const QString &path = route.path();
        if (topLevel && !path.startsWith(QLatin1Char('/')))
            throw PArgumentError(QStringLiteral("A top-level route path must start with \"/\""), QStringLiteral("path"), path);
        if (!topLevel && (path.isEmpty() || path.startsWith(QLatin1Char('/'))))
            throw PArgumentError(QStringLiteral("A child route path must be relative"), QStringLiteral("path"), path);
        for (const QString &segment : patternSegments(path)) {
            if (segment == QLatin1String(":"))
                throw PArgumentError(QStringLiteral("A path parameter needs a name"), QStringLiteral("path"), path);
        }
        validateRoutes(route.routes(), false);
    }
}

struct Path
{
    QStringList raw;
    QStringList decoded;

    // The first `count` raw, still encoded, segments; a count of 0 gives "/".
    QString location(qsizetype count) const { return QLatin1Char('/') + raw.mid(0, count).join(QLatin1Char('/')); }
};

bool matchRoutes(const QList<PRoute> &routes, const Path &path, qsizetype at, const QString &parentPattern,
                 PRouteMatcher::Match &match)
{
    for (const PRoute &route : routes) {
        // Working on a copy keeps levels and parameters of a failed branch out of `match`.
        PRouteMatcher::Match attempt = match;
        if (route.isShell()) {
            attempt.levels.append({route, path.location(at), parentPattern, attempt.pathParameters});
            if (matchRoutes(route.routes(), path, at, parentPattern, attempt)) {
                match = std::move(attempt);
                return true;
            }
            continue;
        }

        const QStringList pattern = patternSegments(route.path());
        // A route with more pattern segments than remain is skipped. The pattern "/" has no
        // segments, so it fits at any position and consumes nothing.
        if (at + pattern.size() > path.raw.size())
            continue;
        bool fits = true;
        for (qsizetype i = 0; fits && i < pattern.size(); ++i) {
            const QString &segment = path.decoded.at(at + i);
            if (pattern.at(i).startsWith(QLatin1Char(':'))) {
                // An empty segment, as in "/a//b", never fills a parameter. A value inserted
                // before a failure is dropped with the attempt.
                fits = !segment.isEmpty();
                attempt.pathParameters.insert(pattern.at(i).mid(1), segment);
            } else {
                fits = pattern.at(i) == segment;
            }
        }
        if (!fits)
            continue;

        const qsizetype next = at + pattern.size();
        const QString fullPath = joinPattern(parentPattern, route.path());
        attempt.levels.append({route, path.location(next), fullPath, attempt.pathParameters});
        // The chain may end at this route once the path is used up, even if it has children.
        // "/settings/account" passes "/" (nothing consumed), then "settings" (one segment), then
        // "account" (the last).
        if (next == path.raw.size() || matchRoutes(route.routes(), path, next, fullPath, attempt)) {
            match = std::move(attempt);
            return true;
        }
    }
    return false;
}

} // namespace

void PRouteMatcher::validate(const QList<PRoute> &routes)
{
    validateRoutes(routes, true);
}

std::optional<PRouteMatcher::Match> PRouteMatcher::match(const QList<PRoute> &routes, const QString &path)
{
    Path split;
    // "/" yields no segments, so only a chain that consumes nothing matches it. Splitting keeps
    // empty parts.
    if (path != QLatin1String("/"))
        split.raw = path.mid(path.startsWith(QLatin1Char('/')) ? 1 : 0).split(QLatin1Char('/'));
    for (const QString &segment : std::as_const(split.raw))
        split.decoded.append(QUrl::fromPercentEncoding(segment.toUtf8()));

    Match match;
    if (!matchRoutes(routes, split, 0, QString(), match))
        return std::nullopt;
    return match;
}
