#pragma once

#include "platform/backend/authorized_transport.h"
#include "platform/backend/rest_request.h"
#include "platform/errors/exceptions.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class PQueryBuilder;
class PFilterBuilder;

// Sends the query builder's requests to /rest/v1 through the backend's authorised transport (apikey,
// the bearer token, one refresh and retry on a 401). An answer with a status outside 200–299 fails
// with PPostgrestException carrying the backend's code, message, details and hint and the request's
// method (so a caller can tell a failed read from a failed write); transport failures pass through
// unchanged.
class PRestClient : public std::enable_shared_from_this<PRestClient>
{
public:
    // restUrl: the backend URL followed by "/rest/v1". schema: sent as Accept-Profile (reads) or
    // Content-Profile (writes); empty sends neither.
    PRestClient(QUrl restUrl, std::shared_ptr<PAuthorizedTransport> transport,
                QString schema = QStringLiteral("public"));

    PQueryBuilder from(const QString &table);
    // POST /rpc/<function> with the named arguments as a JSON object.
    PFilterBuilder rpc(const QString &function, const QJsonObject &arguments = {});

    const QUrl &restUrl() const { return m_restUrl; }
    QUrl urlFor(const PRestRequest &request) const;

    // Sends the request and checks the status; the body is parsed as JSON.
    QCoro::Task<PRestResponse> send(PRestRequest request);
    // As send(), the body left unparsed.
    QCoro::Task<PRestRawResponse> sendRaw(PRestRequest request);

    // The failure for an answer outside 200–299 to a request with this method.
    static PPostgrestException errorFor(const PHttpResponse &response, const QByteArray &method = {});

private:
    // Sends the request; an answer outside 200–299 fails.
    QCoro::Task<PHttpResponse> exchange(const PRestRequest &request);

    QUrl m_restUrl;
    std::shared_ptr<PAuthorizedTransport> m_transport;
    QString m_schema;
};
