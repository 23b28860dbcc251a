/*
 * Turns a PRestRequest into an HTTP exchange with the REST endpoint, and its answer into a parsed
 * or raw result. exchange() builds the URL, headers and JSON body, sends them through the
 * authorised transport, throws errorFor() on a status outside 200–299, and trims the body to the
 * rows asked for. send() and sendRaw() share that step and differ only in whether the body is
 * parsed. shared_from_this() is called by from(), rpc() and each send, so the client must be owned
 * by a shared_ptr first.
 */
#include "platform/backend/rest_client.h"

#include "platform/backend/filter_builder.h"
#include "platform/backend/json_body.h"
#include "platform/backend/query_builder.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Renders one field of an error object as text. Strings pass unchanged, numbers use their shortest
// form (404 gives "404", 0.5 gives "0.5"), and objects and arrays become compact JSON. A null or
// missing field gives an empty string.
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

std::optional<qint64> totalFromContentRange(const QByteArray &contentRange)
{
    const int slash = contentRange.lastIndexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 total = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok || total < 0)
        return std::nullopt;
    return total;
}

} // namespace

PRestClient::PRestClient(QUrl restUrl, std::shared_ptr<PAuthorizedTransport> transport, QString schema)
    : m_restUrl(std::move(restUrl))
    , m_transport(std::move(transport))
    , m_schema(std::move(schema))
{
}

PQueryBuilder PRestClient::from(const QString &table)
{
    return PQueryBuilder(shared_from_this(), table);
}

PFilterBuilder PRestClient::rpc(const QString &function, const QJsonObject &arguments)
{
    PRestRequest request;
    request.method = "POST";
    request.path = QStringLiteral("rpc/") + function;
    request.body = QJsonValue(arguments);
    return PFilterBuilder(shared_from_this(), std::move(request));
}

QUrl PRestClient::urlFor(const PRestRequest &request) const
{
    return PUrlEncoding::withQuery(PUrlEncoding::appendPath(m_restUrl, request.path), request.query);
}

QCoro::Task<PHttpResponse> PRestClient::exchange(const PRestRequest &request)
{
    // Keeps the client alive while the request runs.
    const auto self = shared_from_this();

    PHttpRequest http;
    http.method = request.method;
    http.url = urlFor(request);
    http.setHeader("Accept", "application/json");
    // Reads (GET and HEAD) name the schema in Accept-Profile, and every other method names it in
    // Content-Profile.
    const bool isRead = request.method == "GET" || request.method == "HEAD";
    if (!m_schema.isEmpty())
        http.setHeader(isRead ? "Accept-Profile" : "Content-Profile", m_schema.toUtf8());
    for (const auto &[name, value] : request.headers)
        http.setHeader(name, value);
    if (!request.prefer.isEmpty())
        http.setHeader("Prefer", request.prefer.join(QLatin1Char(',')).toUtf8());
    if (request.body) {
        http.setHeader("Content-Type", "application/json");
        const QJsonValue &body = *request.body;
        // An array is sent as an array. Every other value goes through toObject(), so anything
        // that is not an object is sent as "{}".
        if (body.isArray())
            http.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        else
            http.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    }

    PHttpRequestOptions options;
    // A request limited to N rows lowers the transport's size ceiling to responseCapFor(N).
    if (request.rowsWanted)
        options.maxResponseBytesCeiling = PRestRequest::responseCapFor(*request.rowsWanted);
    if (request.readsOnly)
        options.safety = PHttpRequestSafety::idempotent;
    // This local copy holds its own reference to the transport while the send runs.
    const auto transport = m_transport;
    auto sent = transport->send(std::move(http), std::move(options), PBackendAuthorization::SessionOrAnonKey);
    PHttpResponse response = co_await std::move(sent);
    if (response.statusCode < 200 || response.statusCode > 299)
        throw errorFor(response, request.method);
    // Rows beyond those asked for are dropped before anything parses them.
    if (request.rowsWanted) {
        // If the body is not a JSON array, firstElements gives nullopt and the body stays whole.
        // With rowsWanted 1 and a three-element array, the body becomes an array holding only the
        // first element.
        if (std::optional<QByteArray> kept = PJsonBody::firstElements(response.body, *request.rowsWanted))
            response.body = std::move(*kept);
    }
    co_return response;
}

QCoro::Task<PRestResponse> PRestClient::send(PRestRequest request)
{
    const auto self = shared_from_this();
    auto exchanging = exchange(request);
    const PHttpResponse response = co_await std::move(exchanging);

    PRestResponse result;
    result.statusCode = response.statusCode;
    // A HEAD answer has no body to parse, so data is left unset.
    if (request.method != "HEAD")
        result.data = PJsonBody::parse(response);
    // Needs "count=exact" as a whole Prefer entry of its own, since QStringList::contains compares
    // complete entries.
    if (request.prefer.contains(QStringLiteral("count=exact")))
        result.count = totalFromContentRange(response.header("Content-Range"));
    co_return result;
}

QCoro::Task<PRestRawResponse> PRestClient::sendRaw(PRestRequest request)
{
    const auto self = shared_from_this();
    auto exchanging = exchange(request);
    PHttpResponse response = co_await std::move(exchanging);

    PRestRawResponse result;
    result.statusCode = response.statusCode;
    result.body = std::move(response.body);
    if (request.prefer.contains(QStringLiteral("count=exact")))
        result.count = totalFromContentRange(response.header("Content-Range"));
    co_return result;
}

// Prefers the backend's JSON error object and falls back to the body as plain text.
PPostgrestException PRestClient::errorFor(const PHttpResponse &response, const QByteArray &method)
{
    const auto json = PJsonBody::tryParse(response.body);
    if (json && json->isObject()) {
        const QJsonObject error = json->toObject();
        // An object with neither field, such as {"error":"x"}, falls through to the text path
        // below.
        if (error.contains(QLatin1String("message")) || error.contains(QLatin1String("code"))) {
            return PPostgrestException(textOf(error.value(QLatin1String("message"))),
                                       textOf(error.value(QLatin1String("code"))),
                                       textOf(error.value(QLatin1String("details"))),
                                       textOf(error.value(QLatin1String("hint"))), response.statusCode, method);
        }
    }
    QString message = QString::fromUtf8(response.body).trimmed();
    // A body over 1000 characters is cut to its first 1000, followed by "...".
    if (message.size() > 1000)
        message = message.left(1000) + QStringLiteral("...");
    // An empty 502 body with the reason "Bad Gateway" gives message "Bad Gateway", code "502" and
    // details "Bad Gateway"; with no reason phrase the message is "HTTP 502" and the details are
    // empty.
    if (message.isEmpty())
        message = response.reasonPhrase.isEmpty() ? QStringLiteral("HTTP %1").arg(response.statusCode)
                                                  : QString::fromUtf8(response.reasonPhrase);
    return PPostgrestException(message, QString::number(response.statusCode),
                               response.reasonPhrase.isEmpty() ? QString() : QString::fromUtf8(response.reasonPhrase),
                               QString(), response.statusCode, method);
}
