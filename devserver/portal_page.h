#pragma once

#include "server_request.h"
#include "server_response.h"

#include <QString>

// The web portal's pages that account mails lead to, on one machine: the auth redirects land on the
// portal's origin (/verify-email, /password-reset/update), or on the portal's address itself when the auth
// service did not accept the redirect asked for, and the account functions' links under the portal's address
// (<portal>/email-change, /complete-email-change, /verify-delete-account).
// Each answers a small page that hands the same route, query and fragment to the application through
// its own scheme (parlivo://…), with a button for browsers that ask first.
class PPortalPage
{
public:
    explicit PPortalPage(QString portalUrl);

    // The application route a request path stands for ("/verify-email"; "/" for the portal's address), or an
    // empty text when the path is none of the portal's pages.
    QString routeFor(const QString& path) const;
    PServerResponse handle(const PServerRequest& request) const;

private:
    QString m_portalPath; // the portal address's path, without a trailing "/"
};
