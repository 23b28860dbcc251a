#pragma once

#include <QString>
#include <QUrl>

class PDeepLinkPlugin;

// The host's answers to the system: quitting, state restoration and links handed over to it.
class AppDelegate
{
public:
    explicit AppDelegate(PDeepLinkPlugin *deepLinks);

    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    static bool applicationSupportsSecureRestorableState() { return true; }

    // A user activity handed to the application: a web link goes to the deep-link plug-in (true);
    // any other activity is declined (false).
    bool continueUserActivity(const QString &activityType, const QUrl &webpageUrl);

    // A link from the command line or another instance: web links as a web-browsing activity,
    // links of the custom scheme straight to the deep-link plug-in. False when it is no link.
    bool openLink(const QString &link);

private:
    PDeepLinkPlugin *m_deepLinks;
};
