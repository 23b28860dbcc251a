#pragma once

#include "platform/plugins/plugins.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

// What the application accepts from links handed to it from outside (the command line, another
// start, the system's URL handler).

// Longer links, or links with more parameters, are refused where they come in, before they are
// parsed: the bounds the host holds them to too (PDeepLinkPlugin).
inline constexpr qsizetype maxIncomingLinkLength = PDeepLinkPlugin::maxLinkLength;
inline constexpr qsizetype maxIncomingLinkParameters = PDeepLinkPlugin::maxLinkParameters;

// Whether a link is within both bounds, told from its characters alone, before it is parsed.
inline bool isWithinIncomingLinkBounds(QStringView link)
{
    return PDeepLinkPlugin::isWithinLinkBounds(link);
}

// The web origins whose links the application takes: the web portal (where account mails lead) and
// the backend (whose auth service redirects there). backendUrl defaults to the build-time setting.
QList<QUrl> configuredLinkOrigins(const QUrl &backendUrl = {});

// A link of the application's own scheme, or a web link (http or https) on one of the origins
// (scheme, host and port alike). Anything else is refused.
bool isAcceptedIncomingLink(const QUrl &link, const QList<QUrl> &webOrigins);

// Whether the link carries session tokens (access_token or refresh_token) in its query or fragment,
// including a query inside a fragment route ("#/login?access_token=…").
bool carriesSessionTokens(const QUrl &link);
// Whether the link carries a sign-in code ("code"), in the same places.
bool carriesAuthCode(const QUrl &link);
