#include "platform/backend/functions_client.h"

#include "platform/backend/url_encoding.h"
#include "platform/errors/exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

PFunctionsClient::PFunctionsClient(QUrl functionsUrl, std::shared_ptr<PHttpTransport> transport, HeaderProvider headers)
    : m_functionsUrl(std::move(functionsUrl))
    , m_transport(std::move(transport))
    , m_headers(std::move(headers))
{
}

QUrl PFunctionsClient::functionUrl(const QString &name) const
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        throw PArgumentError(QStringLiteral("Not a function name"), QStringLiteral("name"), name);
    return PUrlEncoding::appendPath(m_functionsUrl, name);
}

QCoro::Task<PFunctionsClient::Headers> PFunctionsClient::headers() const
{
    Headers headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    if (m_headers) {
        const Headers auth = co_await m_headers();
        headers.append(auth);
    }
    co_return headers;
}

namespace {
QCoro::Task<PHttpResponse> invokeFunction(std::shared_ptr<PHttpTransport> transport, PHttpRequest request, QString name)
{
    const PHttpResponse response = co_await transport->send(std::move(request));
    if (response.statusCode < 200 || response.statusCode > 299)
        throw PGeneralException(QStringLiteral("%1 failed (HTTP %2)").arg(name).arg(response.statusCode));
    co_return response;
}
} // namespace

QCoro::Task<PHttpResponse> PFunctionsClient::invoke(QString name, QJsonValue body) const
{
    const auto transport = m_transport;
    PHttpRequest request;
    request.method = "POST";
    request.url = functionUrl(name);
    for (const auto &[key, value] : co_await headers())
        request.setHeader(key, value);
    if (body.isObject())
        request.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        request.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else if (!body.isUndefined())
        throw PArgumentError(QStringLiteral("The body must be a JSON object or array"), QStringLiteral("body"));
    co_return co_await invokeFunction(transport, std::move(request), name);
}
