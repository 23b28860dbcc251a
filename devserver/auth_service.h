#pragma once

#include "request_authenticator.h"
#include "server_request.h"
#include "server_response.h"
#include "service_config.h"

#include <QJsonObject>

#include <functional>

class PDatabase;
class PKeyStore;
class PMailOutbox;
class PPgConnection;

// /auth/v1: sign-up (confirmation by mail unless auto-confirm), password, refresh (rotating, with a short
// reuse interval) and PKCE grants, verify (POST, and the GET redirect of mail links), recover, resend, logout
// and GET/PUT user. Passwords are bcrypt hashes (pgcrypto); refresh tokens and mailed secrets are stored as
// SHA-256 hashes only.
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
    // A new refresh token of the session, child of parentHash. The token is derived from a stored random seed
    // with a key of the data folder, so only its hash and the seed are kept and it can be handed out again
    // within the reuse interval.
    QString newRefreshToken(PPgConnection& connection, const QString& userId, const QString& sessionId,
                            const QString& parentHash) const;
    QString refreshTokenFromSeed(const QString& seed) const;
    // Whether a mail goes out, or its work is only gone through (stored, not printed) and then rolled back (see
    // sendOrRehearse).
    enum class Delivery { Send, Rehearse };

    // A PKCE flow for the link of a mail when the body carries a code challenge; null otherwise.
    QVariant createFlowState(PPgConnection& connection, const QString& userId, const QString& verifyType,
                             const QJsonObject& body) const;
    // Mails a link and a six-digit code to `email` (replacing earlier ones of the same kind).
    void sendLinkMail(PPgConnection& connection, const QString& userId, const QString& email, const QString& tokenType,
                      const QString& verifyType, const QString& redirectTo, const QJsonObject& body,
                      Delivery delivery = Delivery::Send) const;
    void mailToken(PPgConnection& connection, const QString& userId, const QString& email, const QString& tokenType,
                   const QString& verifyType, const QString& redirectTo, const QVariant& flowStateId,
                   Delivery delivery = Delivery::Send) const;
    // An e-mail change is confirmed from both addresses: a mail to the current one and a mail to the new one.
    void sendEmailChangeMails(PPgConnection& connection, const QString& userId, const QString& currentEmail,
                              const QString& newEmail, const QString& redirectTo, const QJsonObject& body,
                              Delivery delivery = Delivery::Send) const;
    // The mail of a request that answers alike whether there is anything to send or not (sign-up, recovery,
    // resend), at the same cost either way: `send` runs in a savepoint, for the user `userId` with
    // Delivery::Send, and the savepoint is released; without a user (an address without an account, or whose
    // account gets no mail), it runs for a user made up as a sign-up makes one (the password hash and the data as
    // given, an address nobody can have) with Delivery::Rehearse, and the savepoint is rolled back, so that
    // nothing of it stays.
    void sendOrRehearse(PPgConnection& connection, const QString& userId, const QVariant& passwordHash, const QByteArray& metadata,
                        const std::function<void(const QString& userId, Delivery delivery)>& send) const;
    // Applies a verified token (already removed). False when the verification is the first half of an e-mail
    // change: the change completes only once the other half is confirmed as well.
    bool applyVerification(PPgConnection& connection, const QString& tokenType, const QString& userId) const;
    // Takes one request of `kind` (signup, recover, resend) from the budget of the client's address, which holds
    // up to the limit and refills at the limit per 5 minutes; 429 over_request_rate_limit when it is spent.
    // Counted whatever the request's outcome (call it outside a transaction).
    void takeRequest(PPgConnection& connection, const PServerRequest& request, const QString& kind) const;
    // Takes `mails` mails from the server's hourly budget, in the caller's transaction; 429
    // over_email_send_rate_limit when it is spent.
    void takeMails(PPgConnection& connection, int mails) const;
    // Notes a mail of `kind` to `address` (sent, or answered as if it were); 429 over_email_send_rate_limit
    // when one went out less than the mail interval ago. In the caller's transaction.
    void noteMail(PPgConnection& connection, const QString& address, const QString& kind) const;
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
    QByteArray m_codeKey;
    QByteArray m_refreshKey;
};
