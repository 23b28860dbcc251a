/*
 * Records and announces incoming links, and filters system activities down to usable web URLs.
 */
#include "host/plugins/deep_link_plugin.h"

void PHostDeepLinkPlugin::handleLink(const QString &link)
{
    m_latestLink = link;
    // Only the first link handled stays the initial one; later links update only the latest.
    if (!m_initialLink)
        m_initialLink = link;
    Q_EMIT linkReceived(link);
}

std::optional<QUrl> PHostDeepLinkPlugin::universalLinkFor(const QString &activityType, const QUrl &webpageUrl)
{
    if (activityType != QLatin1String(browsingWebActivityType))
        return std::nullopt;
    if (!webpageUrl.isValid() || webpageUrl.scheme().isEmpty() || webpageUrl.host().isEmpty())
        return std::nullopt;
    return webpageUrl;
}
