#pragma once

#include "platform/backend/authorized_transport.h"
#include "platform/errors/exceptions.h"

#include <QJsonValue>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

// An edge function that answered with a status outside 200–299: "<name> failed (HTTP <status>)".
class PFunctionException : public PGeneralException
{
public:
    PFunctionException(QString functionName, int statusCode);
    const QString &functionName() const { return m_functionName; }
    int statusCode() const { return m_statusCode; }

private:
    QString m_functionName;
    int m_statusCode;
};

// Calls of the backend's edge functions: POST {backend}/functions/v1/<name> with
// "Content-Type: application/json", apikey, the bearer token and a JSON body, through the backend's
// authorised transport (token refresh, one retry after a 401). The caller chooses the bearer, and
// may give the request its own time-out, retries, cap and cancellation.
class PFunctionsClient
{
public:
    using Headers = PAuthorizedTransport::Headers;

    struct Request
    {
        // An object or an array; undefined sends no body.
        QJsonValue body = QJsonValue(QJsonValue::Undefined);
        // The order of an object body's members on the wire (see PJsonBody::compact).
        QStringList keyOrder;
        PBackendAuthorization authorization = PBackendAuthorization::SessionOrAnonKey;
        // The transport's defaults for whatever is left unset.
        PHttpRequestOptions options;
    };

    PFunctionsClient(QUrl functionsUrl, std::shared_ptr<PAuthorizedTransport> transport);

    const QUrl &functionsUrl() const { return m_functionsUrl; }
    // {backend}/functions/v1/<name>, the name percent-encoded as one path segment.
    QUrl functionUrl(const QString &name) const;
    // Content-Type: application/json, apikey, Authorization: Bearer <session token or anon key>.
    QCoro::Task<Headers> headers() const;
    // POSTs the body; a status outside 200–299 fails with PFunctionException; transport failures
    // pass through; PAuthSessionMissingException for a Session request without a session.
    QCoro::Task<PHttpResponse> invoke(QString name, Request request) const;
    QCoro::Task<PHttpResponse> invoke(QString name, QJsonValue body) const;
    QCoro::Task<PHttpResponse> invoke(QString name) const;

private:
    QUrl m_functionsUrl;
    std::shared_ptr<PAuthorizedTransport> m_transport;
};
