/*
 * Builds the backend client from a base URL and an anon key. It checks both, derives the REST,
 * auth, storage, functions and realtime URLs from the base, and wires one PAuthClient. That client
 * is shared by a PAuthorizedTransport, which the REST and functions clients send through. A
 * process-wide instance can be kept in a static slot: initializeInstance builds and initialises it
 * before publishing it, instance() reads it, and disposeInstance takes it out before disposing it.
 */
#include "platform/backend/backend_client.h"

#include "platform/backend/deadline_http_client.h"
#include "platform/backend/url_encoding.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugins.h"

#include <QPointer>
#include <QStringList>

namespace {

std::shared_ptr<PBackendClient> &instanceSlot()
{
    static std::shared_ptr<PBackendClient> slot;
    return slot;
}

// This is true only while initializeInstance is awaiting, so a second call made meanwhile is
// refused even though the slot is still empty.
bool &instanceStarting()
{
    static bool starting = false;
    return starting;
}

QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

PBackendClient::PBackendClient(Options options)
    : m_url(options.url)
    , m_anonKey(options.anonKey)
    , m_transport(options.transport ? options.transport : std::make_shared<PDeadlineHttpClient>())
{
    // A relative URL or one without a host fails here, before any client is built.
    if (!m_url.isValid() || m_url.host().isEmpty())
        throw PArgumentError(QStringLiteral("The backend URL must be an absolute URL"), QStringLiteral("url"),
                             m_url.toString());
    if (m_anonKey.isEmpty())
        throw PArgumentError(QStringLiteral("The anon key is required"), QStringLiteral("anonKey"));

    PAuthClient::Options auth;
    auth.authUrl = authUrl();
    auth.anonKey = m_anonKey;
    auth.transport = m_transport;
    auth.storage = options.sessionStorage;
    auth.storageKey = sessionStorageKey(m_url);
    auth.autoRefreshToken = options.autoRefreshToken;
    auth.refreshTickInterval = options.refreshTickInterval;
    auth.expiryMargin = options.expiryMargin;
    auth.refreshRetryDelay = options.refreshRetryDelay;
    auth.refreshRetryMaxDelay = options.refreshRetryMaxDelay;
    auth.minRefreshInterval = options.minRefreshInterval;
    auth.clock = options.clock;
    // m_auth must exist before the authorized transport, because that transport keeps a QPointer
    // to it; the REST and functions clients then share that one transport.
    m_auth = std::make_unique<PAuthClient>(std::move(auth));

    m_authorized = std::make_shared<PAuthorizedTransport>(m_anonKey, m_transport, QPointer<PAuthClient>(m_auth.get()));
    m_rest = std::make_shared<PRestClient>(restUrl(), m_authorized);
    m_functions = std::make_unique<PFunctionsClient>(functionsUrl(), m_authorized);
}

PBackendClient::~PBackendClient() = default;

QString PBackendClient::sessionStorageKey(const QUrl &backendUrl)
{
    // The first host label names the storage key: host "abc.example.co" gives "sb-abc-auth-token".
    const QString reference = backendUrl.host().split(QLatin1Char('.')).value(0);
    return QStringLiteral("sb-%1-auth-token").arg(reference);
}

QUrl PBackendClient::restUrl() const
{
    return withPath(m_url, QStringLiteral("/rest/v1"));
}

QUrl PBackendClient::authUrl() const
{
    return withPath(m_url, QStringLiteral("/auth/v1"));
}

QUrl PBackendClient::storageUrl() const
{
    return withPath(m_url, QStringLiteral("/storage/v1"));
}

QUrl PBackendClient::functionsUrl() const
{
    return withPath(m_url, QStringLiteral("/functions/v1"));
}

QUrl PBackendClient::realtimeUrl() const
{
    QUrl url = withPath(m_url, QStringLiteral("/realtime/v1"));
    // "https" maps to "wss"; any other scheme, such as "http", maps to "ws".
    url.setScheme(m_url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url;
}

PQueryBuilder PBackendClient::from(const QString &table) const
{
    return m_rest->from(table);
}

PFilterBuilder PBackendClient::rpc(const QString &function, const QJsonObject &arguments) const
{
    return m_rest->rpc(function, arguments);
}

PFunctionsClient PBackendClient::functionsOver(std::shared_ptr<PHttpTransport> transport) const
{
    // This is a separate authorized transport over the caller's transport, but with the same auth
    // client, so its requests carry the same session token.
    auto authorized =
        std::make_shared<PAuthorizedTransport>(m_anonKey, std::move(transport), QPointer<PAuthClient>(m_auth.get()));
    return PFunctionsClient(functionsUrl(), std::move(authorized));
}

QUrl PBackendClient::publicStorageUrl(const QString &bucket, const QString &path) const
{
    if (bucket.isEmpty() || bucket.contains(QLatin1Char('/')))
        throw PArgumentError(QStringLiteral("Not a bucket name"), QStringLiteral("bucket"), bucket);
    // Leading slashes are stripped so the object path joins the bucket with a single slash: bucket
    // "avatars" with "/u/1.png" gives the storage URL plus "object/public/avatars/u/1.png".
    QString objectPath = path;
    while (objectPath.startsWith(QLatin1Char('/')))
        objectPath.remove(0, 1);
    return PUrlEncoding::appendPath(storageUrl(), QStringLiteral("object/public/") + bucket + QLatin1Char('/') + objectPath);
}

QCoro::Task<QString> PBackendClient::bearerToken() const
{
    return m_authorized->bearerToken(PBackendAuthorization::SessionOrAnonKey);
}

QCoro::Task<QList<QPair<QByteArray, QByteArray>>> PBackendClient::authHeaders() const
{
    return m_authorized->headers(PBackendAuthorization::SessionOrAnonKey);
}

QCoro::Task<void> PBackendClient::initialize()
{
    co_await m_auth->initialize();
}

QCoro::Task<void> PBackendClient::dispose()
{
    // Marks the client and disposes its auth client synchronously; the task ends without awaiting
    // anything.
    m_disposed = true;
    m_auth->dispose();
    co_return;
}

bool PBackendClient::isInstanceInitialized()
{
    return instanceSlot() != nullptr;
}

std::shared_ptr<PBackendClient> PBackendClient::instance()
{
    if (!instanceSlot())
        throw PStateError(QStringLiteral("The backend client instance is not initialized"));
    return instanceSlot();
}

QCoro::Task<std::shared_ptr<PBackendClient>> PBackendClient::initializeInstance(Options options)
{
    if (instanceSlot() || instanceStarting())
        throw PStateError(QStringLiteral("The backend client instance is already initialized"));
    // The flag is set before the first await and cleared on both success and failure, since the
    // exception is held until then. A failed start therefore leaves a later call free to try
    // again, and the slot is filled only after initialize succeeds.
    instanceStarting() = true;
    std::shared_ptr<PBackendClient> client;
    std::exception_ptr failure;
    try {
        client = std::make_shared<PBackendClient>(std::move(options));
        co_await client->initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    instanceStarting() = false;
    if (failure)
        std::rethrow_exception(failure);
    instanceSlot() = client;
    co_return client;
}

QCoro::Task<void> PBackendClient::disposeInstance()
{
    // Moving the client out empties the slot before dispose runs, so instance() throws and
    // initializeInstance may start again while the old client is still being disposed.
    const std::shared_ptr<PBackendClient> client = std::move(instanceSlot());
    instanceSlot().reset();
    if (client)
        co_await client->dispose();
}
