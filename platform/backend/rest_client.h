#pragma once

#include "platform/backend/http_transport.h"
#include "platform/backend/rest_request.h"
#include "platform/errors/exceptions.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PQueryBuilder;
class PFilterBuilder;

// Sends the query builder's requests to /rest/v1 through the transport. Every request carries the
// headers of the header provider (apikey and the bearer token). An answer with a status outside
// 200–299 fails with PPostgrestException carrying the backend's code, message, details and hint;
// transport failures pass through unchanged.
class PRestClient : public std::enable_shared_from_this<PRestClient>
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using HeaderProvider = std::function<QCoro::Task<Headers>()>;

    // restUrl: the backend URL followed by "/rest/v1". schema: sent as Accept-Profile (reads) or
    // Content-Profile (writes); empty sends neither.
    PRestClient(QUrl restUrl, std::shared_ptr<PHttpTransport> transport, HeaderProvider headers,
                QString schema = QStringLiteral("public"));

    PQueryBuilder from(const QString &table);
    // POST /rpc/<function> with the named arguments as a JSON object.
    PFilterBuilder rpc(const QString &function, const QJsonObject &arguments = {});

    const QUrl &restUrl() const { return m_restUrl; }
    QUrl urlFor(const PRestRequest &request) const;

    // Sends the request and checks the status; the body is parsed as JSON.
    QCoro::Task<PRestResponse> send(PRestRequest request);

    // The failure for an answer outside 200–299.
    static PPostgrestException errorFor(const PHttpResponse &response);

private:
    QUrl m_restUrl;
    std::shared_ptr<PHttpTransport> m_transport;
    HeaderProvider m_headers;
    QString m_schema;
};
