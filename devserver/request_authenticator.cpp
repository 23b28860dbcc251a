/*
 * Runs the gateway's checks in order (apikey, bearer token, JWT verification, role) and stops at
 * the first failure, recording its outcome and message in the Caller. On success the Caller
 * carries the token's claims and its role, which is anon when the token names none. For
 * authenticated callers it also carries the user and session ids.
 */
#include "request_authenticator.h"

#include "jwt.h"
#include "key_store.h"

#include <QDateTime>
#include <QUuid>

PRequestAuthenticator::PRequestAuthenticator(const PKeyStore& keys)
    : m_keys(keys)
{
}

PRequestAuthenticator::Caller PRequestAuthenticator::authenticate(const PServerRequest& request,
                                                                  bool requireAuthorizationHeader) const
{
    Caller caller;
    // The header wins over the apikey query parameter when both are sent.
    QByteArray apiKey = request.header("apikey");
    if (apiKey.isEmpty())
        apiKey = request.queryValue(QStringLiteral("apikey")).toUtf8();
    if (apiKey.isEmpty()) {
        caller.outcome = Outcome::MissingApiKey;
        caller.error = QStringLiteral("No API key found in request");
        return caller;
    }
    // Only the anon key is accepted. The bytes are compared exactly, so case and surrounding
    // whitespace matter.
    if (apiKey != m_keys.anonKey().toLatin1()) {
        caller.outcome = Outcome::InvalidApiKey;
        caller.error = QStringLiteral("Invalid API key");
        return caller;
    }

    QByteArray token;
    const QByteArray authorization = request.header("authorization");
    if (authorization.isEmpty()) {
        if (requireAuthorizationHeader) {
            caller.outcome = Outcome::MissingAuthorization;
            caller.error = QStringLiteral("Missing authorization header");
            return caller;
        }
        // Without an Authorization header the apikey itself is verified as the token, so a caller
        // holding only the anon key gets whatever role that key's claims name.
        token = apiKey;
    } else {
        // The scheme is matched without regard to case: "Bearer x", "bearer x" and "BEARER x" all
        // yield the token "x".
        if (!authorization.left(7).toLower().startsWith("bearer ")) {
            caller.outcome = Outcome::MalformedToken;
            caller.error = QStringLiteral("Authorization header must be a Bearer token");
            return caller;
        }
        token = authorization.mid(7).trimmed();
    }
    caller.token = token;

    // Expiry is judged against the current time in whole seconds since the epoch.
    const PJwt::Verification check = PJwt::verify(token, m_keys.jwtSecret(), QDateTime::currentSecsSinceEpoch());
    switch (check.status) {
    case PJwt::Status::Valid:
        break;
    case PJwt::Status::Expired:
        caller.outcome = Outcome::Expired;
        caller.error = QStringLiteral("JWT expired");
        return caller;
    case PJwt::Status::BadSignature:
        caller.outcome = Outcome::BadSignature;
        caller.error = check.error;
        return caller;
    case PJwt::Status::Malformed:
        caller.outcome = Outcome::MalformedToken;
        caller.error = check.error;
        return caller;
    }

    caller.claims = check.claims;
    caller.claimsJson = check.claimsJson;
    caller.role = check.claims.value(QLatin1String("role")).toString();
    // A token without a role claim counts as anon.
    if (caller.role.isEmpty())
        caller.role = QStringLiteral("anon");
    if (caller.role != QLatin1String("anon") && caller.role != QLatin1String("authenticated")) {
        caller.outcome = Outcome::RoleNotAllowed;
        caller.error = QStringLiteral("JWT role is not allowed");
        return caller;
    }
    if (caller.role == QLatin1String("authenticated")) {
        caller.userId = check.claims.value(QLatin1String("sub")).toString();
        // sub must parse as a UUID such as "123e4567-e89b-12d3-a456-426614174000"; any other text
        // gives a null QUuid and is refused.
        if (QUuid::fromString(caller.userId).isNull()) {
            caller.outcome = Outcome::MalformedToken;
            caller.error = QStringLiteral("JWT \"sub\" claim is not a user id");
            return caller;
        }
        caller.sessionId = check.claims.value(QLatin1String("session_id")).toString();
    }
    caller.outcome = Outcome::Ok;
    return caller;
}
