/*
 * Parses a location into a PRouteState with no route table. The fragment is cut off at "#" first,
 * then the query at "?". The path is canonicalised, and location is rebuilt from the parts. The
 * route fields matchedLocation and pageKey start as the whole path.
 */
#include "platform/router/route_state.h"

namespace {

// Only query names and values turn "+" into a space; the fragment keeps it.
QString decoded(QString text, bool plusIsSpace)
{
    if (plusIsSpace)
        text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// "/settings/" -> "/settings", "" -> "/", "feedback" -> "/feedback".
QString canonicalPath(QString path)
{
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

PRouteState PRouteState::fromLocation(const QString &location)
{
    QString rest = location;
    QString rawFragment;
    // Cutting the fragment first leaves a "?" after "#" in the fragment: "/a#x?y" gives fragment
    // "x?y" and no query.
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0) {
        rawFragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    QString rawQuery;
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        rawQuery = rest.mid(question + 1);
        rest.truncate(question);
    }

    PRouteState state;
    state.path = canonicalPath(rest);
    state.location = state.path;
    // An empty query or fragment is dropped, so "/a?" and "/a" give the same location.
    if (!rawQuery.isEmpty())
        state.location += QLatin1Char('?') + rawQuery;
    if (!rawFragment.isEmpty())
        state.location += QLatin1Char('#') + rawFragment;
    state.uri = QUrl(state.location);
    state.matchedLocation = state.path;
    state.pageKey = state.path;
    state.fragment = decoded(rawFragment, false);

    // Empty pairs from "&&" are skipped.
    const QStringList pairs = rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString name = decoded(equals < 0 ? pair : pair.left(equals), true);
        const QString value = equals < 0 ? QString(QLatin1String("")) : decoded(pair.mid(equals + 1), true);
        // A name without "=" gets an empty value; insert overwrites, so "?id=1&id=2" gives id "2".
        state.queryParameters.insert(name, value);
    }
    return state;
}

std::optional<QString> PRouteState::pathParameter(const QString &name) const
{
    const auto found = pathParameters.constFind(name);
    if (found == pathParameters.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> PRouteState::queryParameter(const QString &name) const
{
    const auto found = queryParameters.constFind(name);
    if (found == queryParameters.cend())
        return std::nullopt;
    return *found;
}
