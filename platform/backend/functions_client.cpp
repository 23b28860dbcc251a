/*
 * Turns calls of named backend functions into JSON POST requests and turns answers outside 200–299
 * into PFunctionException. Every invoke overload builds a Request and ends in the Request form.
 * That form builds the URL with functionUrl, sends through the shared authorised transport and
 * checks the status once the response arrives. headers() gives the JSON content type plus the
 * transport's authorisation headers to callers that send requests themselves.
 */
#include "platform/backend/functions_client.h"

#include "platform/backend/json_body.h"
#include "platform/backend/url_encoding.h"

PFunctionException::PFunctionException(QString functionName, int statusCode)
    : PGeneralException(QStringLiteral("%1 failed (HTTP %2)").arg(functionName).arg(statusCode))
    , m_functionName(std::move(functionName))
    , m_statusCode(statusCode)
{
}

PFunctionsClient::PFunctionsClient(QUrl functionsUrl, std::shared_ptr<PAuthorizedTransport> transport)
    : m_functionsUrl(std::move(functionsUrl))
    , m_transport(std::move(transport))
{
}

QUrl PFunctionsClient::functionUrl(const QString &name) const
{
    // A slash would add more than one path segment, so such a name is refused before it is
    // encoded, and so is an empty one.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        throw PArgumentError(QStringLiteral("Not a function name"), QStringLiteral("name"), name);
    return PUrlEncoding::appendPath(m_functionsUrl, name);
}

QCoro::Task<PFunctionsClient::Headers> PFunctionsClient::headers() const
{
    // The local copy of the shared pointer keeps the transport alive while this coroutine is
    // suspended.
    const auto transport = m_transport;
    auto authTask = transport->headers(PBackendAuthorization::SessionOrAnonKey);
    Headers headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    headers.append(co_await std::move(authTask));
    co_return headers;
}

QCoro::Task<PHttpResponse> PFunctionsClient::invoke(QString name, QJsonValue body) const
{
    Request request;
    request.body = std::move(body);
    return invoke(std::move(name), std::move(request));
}

QCoro::Task<PHttpResponse> PFunctionsClient::invoke(QString name) const
{
    return invoke(std::move(name), Request{});
}

QCoro::Task<PHttpResponse> PFunctionsClient::invoke(QString name, Request request) const
{
    // Held in the coroutine frame so the transport outlives the suspension at the co_await below.
    const auto transport = m_transport;
    PHttpRequest http;
    http.method = "POST";
    http.url = functionUrl(name);
    http.setHeader("Content-Type", "application/json");
    // Only an undefined body is left out; a JSON null is still written as a body.
    if (!request.body.isUndefined())
        http.body = PJsonBody::compact(request.body, request.keyOrder);

    auto sent = transport->send(std::move(http), std::move(request.options), request.authorization);
    PHttpResponse response = co_await std::move(sent);
    // For example, a 204 is returned, while a 302 or a 404 throws with the function's name and
    // that status.
    if (response.statusCode < 200 || response.statusCode > 299)
        throw PFunctionException(name, response.statusCode);
    co_return response;
}
