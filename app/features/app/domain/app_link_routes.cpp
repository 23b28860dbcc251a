/*
 * Turns an incoming link into an in-app route. Custom-scheme links use host, path, query and
 * fragment; web links prefer a fragment that starts with a slash, and otherwise use the path and
 * query.
 */
#include "app/features/app/domain/app_link_routes.h"

#include <QStringList>

#include <optional>

namespace {

const QString customScheme = QStringLiteral("parlivo");

// An empty route becomes "/", and a missing leading slash is added.
QString normalizedRoute(QString route)
{
    if (route.isEmpty())
        return QStringLiteral("/");
    if (!route.startsWith(QLatin1Char('/')))
        route.prepend(QLatin1Char('/'));
    return route;
}

QString routeFromCustomScheme(const QUrl &link)
{
    QString route = link.host();
    const QString path = link.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != QLatin1String("/"))
        route += path;
    const QString query = link.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        route += QLatin1Char('?') + query;
    const QString fragment = link.fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty())
        route += QLatin1Char('#') + fragment;
    return normalizedRoute(route);
}

std::optional<QString> routeFromHashFragment(const QString &fragment)
{
    if (fragment.startsWith(QLatin1Char('/')))
        return fragment;
    return std::nullopt;
}

QString routeFromWebUri(const QUrl &link)
{
    if (const auto fromFragment = routeFromHashFragment(link.fragment(QUrl::FullyEncoded)))
        return *fromFragment;
    QString route = link.path(QUrl::FullyEncoded);
    const QString query = link.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        route += QLatin1Char('?') + query;
    return normalizedRoute(route);
}

} // namespace

QString routeFromIncomingLink(const QUrl &link)
{
    if (link.scheme().toLower() == customScheme)
        return routeFromCustomScheme(link);
    return routeFromWebUri(link);
}

QString appLinkPathForLogging(const QString &route)
{
    // The cut stops at the earliest "?" or "#", raw or percent-encoded in either case, so "/a%3Fb"
    // logs as "/a".
    static const QStringList cuts{QStringLiteral("?"), QStringLiteral("#"), QStringLiteral("%3f"), QStringLiteral("%23")};
    qsizetype end = route.size();
    for (const QString &cut : cuts) {
        const qsizetype at = route.indexOf(cut, 0, Qt::CaseInsensitive);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString path = route.left(end);
    return path.isEmpty() ? QStringLiteral("/") : path;
}
