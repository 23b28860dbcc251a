#pragma once

#include <QString>
#include <QUrl>

// Turning an incoming link into a route of the router.
//
// Links of the application's own scheme ("parlivo://feedback/abc") name the route with host and
// path; web links of the portal carry it in their path and query, or as a whole in a fragment that
// starts with "/" ("https://portal/some/page#/feedback?category=food"). Query and fragment are kept
// as they stand in the link (percent-encoded). The result always starts with "/".
QString routeFromIncomingLink(const QUrl &link);

// The only form of a route that may be logged: the route cut before its query or fragment ("?",
// "#", or their escapes "%3F" and "%23" in either case), which can carry tokens. An empty result
// is "/".
QString appLinkPathForLogging(const QString &route);
