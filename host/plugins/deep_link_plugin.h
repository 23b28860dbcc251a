#pragma once

#include "platform/plugins/plugins.h"

#include <QUrl>

// Keeps the link the application was opened with and delivers every later link.
class PHostDeepLinkPlugin : public PDeepLinkPlugin
{
    Q_OBJECT
public:
    // The activity type of a web link handed over by the system.
    static constexpr const char *browsingWebActivityType = "NSUserActivityTypeBrowsingWeb";

    using PDeepLinkPlugin::PDeepLinkPlugin;

    std::optional<QString> initialLink() const override { return m_initialLink; }
    std::optional<QString> latestLink() const override { return m_latestLink; }
    void handleLink(const QString &link) override;

    // The web page URL of a user activity: only for web-browsing activities whose URL can be split
    // into components.
    static std::optional<QUrl> universalLinkFor(const QString &activityType, const QUrl &webpageUrl);

private:
    std::optional<QString> m_initialLink;
    std::optional<QString> m_latestLink;
};
