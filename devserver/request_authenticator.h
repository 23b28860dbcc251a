#pragma once

#include "server_request.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class PKeyStore;

// The gateway's checks shared by REST, auth and functions: the apikey (header or query parameter) must be the
// anon key; the bearer token (the apikey when no Authorization header is sent) must be a valid HS256 token of
// this server whose role is anon or authenticated. Each service turns an outcome into its own error answer.
class PRequestAuthenticator
{
public:
    enum class Outcome { Ok, MissingApiKey, InvalidApiKey, MissingAuthorization, MalformedToken, BadSignature, Expired, RoleNotAllowed };

    struct Caller
    {
        Outcome outcome = Outcome::MalformedToken;
        QString role;
        QJsonObject claims;
        QByteArray claimsJson;
        QString userId;
        QString sessionId;
        QByteArray token;
        QString error;
        bool isUser() const { return outcome == Outcome::Ok && role == QLatin1String("authenticated"); }
    };

    explicit PRequestAuthenticator(const PKeyStore& keys);

    Caller authenticate(const PServerRequest& request, bool requireAuthorizationHeader = false) const;

private:
    const PKeyStore& m_keys;
};
