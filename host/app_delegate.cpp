/*
 * Routes links handed to the host on to the deep-link plug-in. openLink checks the bounds and a
 * strict parse, sends http and https links through continueUserActivity as a web-browsing
 * activity, and passes custom-scheme links on unchanged. Each path returns false when there is no
 * plug-in.
 */
#include "host/app_delegate.h"

#include "host/plugins/deep_link_plugin.h"

AppDelegate::AppDelegate(PDeepLinkPlugin *deepLinks)
    : m_deepLinks(deepLinks)
{
}

bool AppDelegate::continueUserActivity(const QString &activityType, const QUrl &webpageUrl)
{
    // universalLinkFor decides which activities and URLs count; when it gives none, the activity
    // is declined.
    const std::optional<QUrl> link = PHostDeepLinkPlugin::universalLinkFor(activityType, webpageUrl);
    if (!link || !m_deepLinks)
        return false;
    // The plug-in receives the link in its fully encoded form.
    m_deepLinks->handleLink(link->toString(QUrl::FullyEncoded));
    return true;
}

bool AppDelegate::openLink(const QString &link)
{
    if (!PDeepLinkPlugin::isWithinLinkBounds(link))
        return false;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        return continueUserActivity(QString::fromLatin1(PHostDeepLinkPlugin::browsingWebActivityType), url);
    if (url.scheme() != QLatin1String("parlivo") || !m_deepLinks)
        return false;
    m_deepLinks->handleLink(link);
    return true;
}
