#pragma once

#include "platform/backend/auth_client.h"
#include "platform/backend/authorized_transport.h"
#include "platform/backend/filter_builder.h"
#include "platform/backend/functions_client.h"
#include "platform/backend/http_transport.h"
#include "platform/backend/query_builder.h"
#include "platform/backend/rest_client.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

class PSecureStoragePlugin;

// The client of the hosted backend: REST tables and RPC (/rest/v1), auth (/auth/v1), edge
// functions (/functions/v1) and public storage URLs (/storage/v1). Every request carries
// "apikey: <anon key>" and "Authorization: Bearer <token>": the signed-in user's access token
// (refreshed first when it is about to expire), the anon key otherwise. A 401 to a request made
// with the user's token is answered in one place (PAuthorizedTransport): one refresh, one retry.
// All requests go through the transport it is given.
//
// One process-wide instance may be set up with initializeInstance(); the application keeps its
// client there.
class PBackendClient
{
public:
    struct Options
    {
        QUrl url; // the backend's base URL, no path
        QString anonKey;
        std::shared_ptr<PHttpTransport> transport; // a PDeadlineHttpClient when none is given
        std::shared_ptr<PSecureStoragePlugin> sessionStorage; // none: the session lives in memory only
        bool autoRefreshToken = true;
        std::chrono::milliseconds refreshTickInterval{10000};
        std::chrono::milliseconds expiryMargin{30000};
        std::chrono::milliseconds refreshRetryDelay{1000};     // see PAuthClient::Options
        std::chrono::milliseconds refreshRetryMaxDelay{120000};
        std::chrono::milliseconds minRefreshInterval{5000};
        std::function<qint64()> clock; // milliseconds since the epoch; the system clock when empty
    };

    explicit PBackendClient(Options options);
    ~PBackendClient();
    PBackendClient(const PBackendClient &) = delete;
    PBackendClient &operator=(const PBackendClient &) = delete;

    // "sb-<first label of the host>-auth-token": where the session is stored.
    static QString sessionStorageKey(const QUrl &backendUrl);

    const QUrl &url() const { return m_url; }
    const QString &anonKey() const { return m_anonKey; }
    QUrl restUrl() const;
    QUrl authUrl() const;
    QUrl storageUrl() const;
    QUrl functionsUrl() const;
    QUrl realtimeUrl() const; // ws(s)://…/realtime/v1
    std::shared_ptr<PHttpTransport> transport() const { return m_transport; }

    PQueryBuilder from(const QString &table) const;
    PFilterBuilder rpc(const QString &function, const QJsonObject &arguments = {}) const;
    PAuthClient &auth() const { return *m_auth; }
    PFunctionsClient &functions() const { return *m_functions; }
    // Edge-function calls sent over another transport (a caller's own bounded client, with its
    // limits and its close), still authorised here: the same headers, token refresh and 401 retry.
    PFunctionsClient functionsOver(std::shared_ptr<PHttpTransport> transport) const;

    // {backend}/storage/v1/object/public/{bucket}/{path}, each segment percent-encoded, "/" kept.
    QUrl publicStorageUrl(const QString &bucket, const QString &path) const;

    // The bearer token of the next request (see above).
    QCoro::Task<QString> bearerToken() const;
    // apikey and Authorization as the next request would carry them.
    QCoro::Task<QList<QPair<QByteArray, QByteArray>>> authHeaders() const;

    // Restores the stored session (initialSession event) and starts the automatic refresh.
    QCoro::Task<void> initialize();
    // Stops the automatic refresh. The transport belongs to whoever gave it and is not closed.
    QCoro::Task<void> dispose();
    bool isDisposed() const { return m_disposed; }

    // ---- the process-wide instance ----
    static bool isInstanceInitialized();
    // PStateError when no instance is initialised.
    static std::shared_ptr<PBackendClient> instance();
    // Creates, initialises and keeps the instance; PStateError when there is one already. When
    // initialisation fails nothing is kept and the failure propagates.
    static QCoro::Task<std::shared_ptr<PBackendClient>> initializeInstance(Options options);
    // Disposes and forgets the instance (nothing when there is none).
    static QCoro::Task<void> disposeInstance();

private:
    QUrl m_url;
    QString m_anonKey;
    std::shared_ptr<PHttpTransport> m_transport;
    std::unique_ptr<PAuthClient> m_auth;
    std::shared_ptr<PAuthorizedTransport> m_authorized;
    std::shared_ptr<PRestClient> m_rest;
    std::unique_ptr<PFunctionsClient> m_functions;
    bool m_disposed = false;
};
