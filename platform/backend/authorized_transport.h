#pragma once

#include "platform/backend/http_transport.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class PAuthClient;

// Which token a backend request carries as its bearer.
enum class PBackendAuthorization {
    SessionOrAnonKey, // the signed-in user's access token, the anon key when nobody is signed in
    AnonKey,          // the anon key, whoever is signed in
    Session,          // the user's access token; PAuthSessionMissingException when nobody is signed in
};

// How the backend client's requests (REST, RPC, edge functions) reach its transport. Auth headers,
// token refresh and the answer to a rejected token live here and nowhere else:
// - every request carries "apikey: <anon key>" and "Authorization: Bearer <token>", the user's
//   token refreshed first when it is about to expire;
// - a 401 to a request that carried the user's token refreshes the session once (unless another
//   request already did; 401s that come together share one refresh) and sends the request once
//   more with the new token. A refresh the auth service refuses signs the user out (the auth
//   client's rule); a refresh that cannot be made leaves the session as it is, and the 401s after
//   it ask for no other until the auth client's back-off has passed (PAuthClient::renewRefusedSession).
//   Either way the request's 401 is its answer. A 401 to the request
//   sent again with the new token ends the session as a refused refresh does
//   (PAuthClient::endRefusedSession): a backend that refuses every token never has the client
//   refresh once a request.
// Transport failures pass through unchanged.
class PAuthorizedTransport : public std::enable_shared_from_this<PAuthorizedTransport>
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // auth: the backend client's auth client; once it is gone, requests go out with the anon key.
    PAuthorizedTransport(QString anonKey, std::shared_ptr<PHttpTransport> transport, QPointer<PAuthClient> auth);

    const QString &anonKey() const { return m_anonKey; }
    const std::shared_ptr<PHttpTransport> &transport() const { return m_transport; }

    // The token a request with this authorisation carries now (the user's refreshed when due).
    QCoro::Task<QString> bearerToken(PBackendAuthorization authorization) const;
    // apikey and Authorization for the given authorisation.
    QCoro::Task<Headers> headers(PBackendAuthorization authorization) const;
    // Adds the auth headers (replacing any the request has) and sends the request (see above).
    QCoro::Task<PHttpResponse> send(PHttpRequest request, PHttpRequestOptions options,
                                    PBackendAuthorization authorization);

private:
    // The user's token for the request; empty when it goes with the anon key.
    QCoro::Task<QString> userToken(PBackendAuthorization authorization) const;

    QString m_anonKey;
    std::shared_ptr<PHttpTransport> m_transport;
    QPointer<PAuthClient> m_auth;
};
