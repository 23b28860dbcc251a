/*
 * Picks the version and address shown for a release, preferring the short version and the item's
 * web page, and admits only http or https addresses that have a host.
 */
#include "platform/updater/appcast_item.h"

bool PAppcastItem::isOpenableUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

QString PAppcastItem::displayVersion() const
{
    return shortVersionString.isEmpty() ? version : shortVersionString;
}

QUrl PAppcastItem::downloadPage() const
{
    if (isOpenableUrl(link))
        return link;
    if (isOpenableUrl(enclosureUrl))
        return enclosureUrl;
    return {};
}
