#pragma once

#include "request_authenticator.h"
#include "server_request.h"
#include "server_response.h"
#include "service_config.h"

#include <QJsonObject>

class PDatabase;
class PKeyStore;
class PMailOutbox;
class PPgConnection;

// /auth/v1: sign-up (confirmation by mail unless auto-confirm), password, refresh (rotating) and PKCE grants,
// verify (POST, and the GET redirect of mail links), recover, resend, logout and GET/PUT user. Passwords are
// bcrypt hashes (pgcrypto); refresh tokens and mailed secrets are stored as SHA-256 hashes only.
class PAuthService
{
public:
    PAuthService(const PDatabase& database, const PKeyStore& keys, const PRequestAuthenticator& authenticator,
                 const PMailOutbox& outbox, const PServiceConfig& config);

    PServerResponse handle(const PServerRequest& request) const;

private:
    PServerResponse signUp(const PServerRequest& request) const;
    PServerResponse token(const PServerRequest& request) const;
    PServerResponse verifyPost(const PServerRequest& request) const;
    PServerResponse verifyRedirect(const PServerRequest& request) const;
    PServerResponse recover(const PServerRequest& request) const;
    PServerResponse resend(const PServerRequest& request) const;
    PServerResponse logout(const PServerRequest& request) const;
    PServerResponse user(const PServerRequest& request) const;
    PServerResponse updateUser(const PServerRequest& request) const;

    PRequestAuthenticator::Caller requireUser(const PServerRequest& request) const;
    QJsonObject issueSession(PPgConnection& connection, const QString& userId, const QString& method) const;
    QJsonObject sessionFor(PPgConnection& connection, const QString& userId, const QString& sessionId,
                           const QString& method) const;
    QString newRefreshToken(PPgConnection& connection, const QString& userId, const QString& sessionId,
                            const QString& parentHash) const;
    void sendLinkMail(PPgConnection& connection, const QString& userId, const QString& email, const QString& tokenType,
                      const QString& verifyType, const QString& redirectTo, const QJsonObject& body) const;
    void applyVerification(PPgConnection& connection, const QString& tokenType, const QString& userId,
                           const QString& relatesTo) const;
    // redirect_to when it is allowed (see isAllowedRedirect), else the portal address.
    QString safeRedirect(const QString& redirectTo) const;
    // The parlivo: scheme; web addresses on the origin of the portal or the site; and addresses under a
    // --redirect-allow prefix (same scheme, host and port, path below the prefix's path). Any other address,
    // other loopback ports included, could hand a mailed token to whoever listens there.
    bool isAllowedRedirect(const QString& redirectTo) const;

    const PDatabase& m_database;
    const PKeyStore& m_keys;
    const PRequestAuthenticator& m_authenticator;
    const PMailOutbox& m_outbox;
    const PServiceConfig& m_config;
};
