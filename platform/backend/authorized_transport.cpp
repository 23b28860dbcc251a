#include "platform/backend/authorized_transport.h"

#include "platform/backend/auth_client.h"
#include "platform/errors/exceptions.h"

namespace {

void authorize(PHttpRequest &request, const QString &anonKey, const QString &userToken)
{
    request.setHeader("apikey", anonKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + (userToken.isEmpty() ? anonKey : userToken).toUtf8());
}

QCoro::Task<QString> userTokenOf(QPointer<PAuthClient> auth, PBackendAuthorization authorization)
{
    if (authorization == PBackendAuthorization::AnonKey)
        co_return QString();
    QString token;
    if (auth) {
        auto valid = auth->validAccessToken();
        token = co_await std::move(valid);
    }
    if (token.isEmpty() && authorization == PBackendAuthorization::Session)
        throw PAuthSessionMissingException();
    co_return token;
}

} // namespace

PAuthorizedTransport::PAuthorizedTransport(QString anonKey, std::shared_ptr<PHttpTransport> transport,
                                           QPointer<PAuthClient> auth)
    : m_anonKey(std::move(anonKey))
    , m_transport(std::move(transport))
    , m_auth(std::move(auth))
{
}

QCoro::Task<QString> PAuthorizedTransport::userToken(PBackendAuthorization authorization) const
{
    return userTokenOf(m_auth, authorization);
}

QCoro::Task<QString> PAuthorizedTransport::bearerToken(PBackendAuthorization authorization) const
{
    const QString anonKey = m_anonKey;
    auto tokenTask = userToken(authorization);
    const QString token = co_await std::move(tokenTask);
    co_return token.isEmpty() ? anonKey : token;
}

QCoro::Task<PAuthorizedTransport::Headers> PAuthorizedTransport::headers(PBackendAuthorization authorization) const
{
    const QString anonKey = m_anonKey;
    auto tokenTask = bearerToken(authorization);
    const QString token = co_await std::move(tokenTask);
    co_return Headers{
        {QByteArrayLiteral("apikey"), anonKey.toUtf8()},
        {QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()},
    };
}

QCoro::Task<PHttpResponse> PAuthorizedTransport::send(PHttpRequest request, PHttpRequestOptions options,
                                                      PBackendAuthorization authorization)
{
    const auto self = shared_from_this(); // keeps the transport while the request runs
    auto tokenTask = userToken(authorization);
    const QString token = co_await std::move(tokenTask);
    authorize(request, m_anonKey, token);
    auto first = m_transport->send(request, options);
    PHttpResponse response = co_await std::move(first);
    if (response.statusCode != 401 || token.isEmpty())
        co_return response;

    // The backend refused the user's token (expired early, revoked, a clock ahead of the server's):
    // refresh once, unless a request that met the same refusal already did, and try once more.
    const QPointer<PAuthClient> auth = m_auth;
    if (!auth || !auth->currentSession())
        co_return response;
    if (auth->currentSession()->accessToken == token) {
        // Shared with the other refusals of the moment; nothing asked while a failed refresh backs off.
        auto renew = auth->renewRefusedSession();
        const bool renewed = co_await std::move(renew);
        if (!renewed || !auth)
            co_return response;
    }
    const std::optional<PAuthSession> renewed = auth->currentSession();
    if (!renewed || renewed->accessToken.isEmpty() || renewed->accessToken == token)
        co_return response;
    authorize(request, m_anonKey, renewed->accessToken);
    auto second = m_transport->send(std::move(request), std::move(options));
    PHttpResponse again = co_await std::move(second);
    // Refused again right after the refresh: the backend takes no token of this session, and
    // refreshing on would only repeat this for every request. The session ends as one whose
    // refresh was refused does.
    if (again.statusCode == 401 && auth) {
        auto ending = auth->endRefusedSession(renewed->accessToken);
        co_await std::move(ending);
    }
    co_return again;
}
