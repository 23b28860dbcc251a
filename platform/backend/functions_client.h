#pragma once

#include "platform/backend/http_transport.h"

#include <QJsonValue>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// Calls of the backend's edge functions: POST {backend}/functions/v1/<name> with apikey, the bearer
// token and a JSON body. Callers that go through another HTTP client take the URL and the headers
// from here.
class PFunctionsClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using HeaderProvider = std::function<QCoro::Task<Headers>()>;

    PFunctionsClient(QUrl functionsUrl, std::shared_ptr<PHttpTransport> transport, HeaderProvider headers);

    const QUrl &functionsUrl() const { return m_functionsUrl; }
    // {backend}/functions/v1/<name>, the name percent-encoded as one path segment.
    QUrl functionUrl(const QString &name) const;
    // Content-Type: application/json, apikey, Authorization: Bearer <session token or anon key>.
    QCoro::Task<Headers> headers() const;
    // POSTs the body; a status outside 200–299 fails with PGeneralException
    // "<name> failed (HTTP <status>)"; transport failures pass through.
    QCoro::Task<PHttpResponse> invoke(QString name, QJsonValue body = QJsonValue(QJsonValue::Undefined)) const;

private:
    QUrl m_functionsUrl;
    std::shared_ptr<PHttpTransport> m_transport;
    HeaderProvider m_headers;
};
