/*
 * Sets up and exposes the process-wide backend client. initialize either reuses an instance that
 * is already initialised, or builds one from the options, falling back to the build settings and
 * the registered plug-ins, after moving old secrets out of the plain preferences. Deep links are
 * watched only when the client was built here. Each link passes size, origin and shape checks
 * before its code is exchanged for a session. dispose undoes only what initialize created (the
 * backend instance and the transport), and the accessors throw PStateError until initialize has
 * set the client.
 */
#include "app/data/supabase_data_source.h"

#include "app/app_config.h"
#include "app/utils/incoming_links.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugins.h"

namespace {

// Gives nullptr for a plug-in that is not registered, so callers can fall back or warn instead of
// calling get on an absent entry.
template<typename T>
std::shared_ptr<T> registered()
{
    auto &registry = PPluginRegistry::instance();
    if (!registry.contains(QString::fromLatin1(T::pluginName)))
        return nullptr;
    return registry.get<T>();
}

} // namespace

PSupabaseDataSource::PSupabaseDataSource()
    : PSupabaseDataSource(Options{})
{
}

PSupabaseDataSource::PSupabaseDataSource(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

PSupabaseDataSource::~PSupabaseDataSource()
{
    // The link connection may still be live if dispose was never awaited; disconnecting it stops
    // handleLink from running on a destroyed object.
    disconnect(m_linkConnection);
}

QCoro::Task<void> PSupabaseDataSource::initialize(ParlivoLoggerPtr logger)
{
    // A null logger is replaced with a fresh one, so every later log call can dereference m_logger
    // without a check.
    m_logger = logger ? std::move(logger) : std::make_shared<ParlivoLogger>();
    m_logger->d(QStringLiteral("PSupabaseDataSource.initialize: start"));

    bool initialized = false;
    try {
        // A PStateError from the query is read as "not initialised", so initialisation goes ahead
        // and builds its own instance.
        initialized = PBackendClient::isInstanceInitialized();
    } catch (const PStateError &) {
        initialized = false;
    }

    // On reuse, m_ownsBackend stays false and no transport is owned, so dispose leaves the shared
    // instance alone; deep links are not watched on this path.
    if (initialized) {
        m_client = PBackendClient::instance();
        m_logger->d(QStringLiteral("PSupabaseDataSource.initialize: reusing the initialized backend client"));
        co_return;
    }

    const auto secureStorage = m_options.secureStorage ? m_options.secureStorage : registered<PSecureStoragePlugin>();
    const auto preferences = m_options.preferences ? m_options.preferences : registered<PPreferencesPlugin>();
    const auto deepLinks = m_options.deepLinks ? m_options.deepLinks : registered<PDeepLinkPlugin>();
    if (!secureStorage)
        m_logger->w(QStringLiteral("PSupabaseDataSource.initialize: no secure storage; the session is kept for this run only"));

    // The transport is created before the try so that the failure path below can close it.
    const auto transport = m_options.transportFactory ? m_options.transportFactory()
                                                      : std::make_shared<PDeadlineHttpClient>();
    m_ownedTransport = transport;

    std::exception_ptr failure;
    try {
        PBackendClient::Options options;
        options.url = m_options.backendUrl.isEmpty() ? QUrl(QString::fromUtf8(ParlivoConfig::backendUrl))
                                                     : m_options.backendUrl;
        options.anonKey = m_options.anonKey.isEmpty() ? QString::fromUtf8(ParlivoConfig::anonKey) : m_options.anonKey;
        options.transport = transport;
        options.sessionStorage = secureStorage;
        options.autoRefreshToken = true;
        options.refreshTickInterval = m_options.refreshTickInterval;
        options.expiryMargin = m_options.expiryMargin;
        options.clock = m_options.clock;
        if (secureStorage && preferences) {
            // The keys are the session key derived from the final URL and the PKCE verifier key.
            // They are moved before the client is initialised, and that client uses the secure
            // storage as its session storage.
            const QStringList keys{PBackendClient::sessionStorageKey(options.url),
                                   QString::fromLatin1(PAuthClient::defaultCodeVerifierKey)};
            co_await moveLegacySecrets(secureStorage, preferences, keys);
        }
        m_client = co_await PBackendClient::initializeInstance(std::move(options));
        m_ownsBackend = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure the transport is closed and the ownership is dropped only if it is still the same
    // one; the original exception then reaches the caller.
    if (failure) {
        transport->close();
        if (m_ownedTransport == transport)
            m_ownedTransport.reset();
        std::rethrow_exception(failure);
    }

    // The client is already set here, so an initial link handled at once passes handleLink's
    // m_client check.
    if (deepLinks)
        watchDeepLinks(deepLinks);
    m_logger->d(QStringLiteral("PSupabaseDataSource.initialize: done, session restored=%1")
                    .arg(ParlivoLogger::boolText(currentUser().has_value())));
}

QCoro::Task<void> PSupabaseDataSource::moveLegacySecrets(std::shared_ptr<PSecureStoragePlugin> secureStorage,
                                                         std::shared_ptr<PPreferencesPlugin> preferences,
                                                         QStringList keys)
{
    QString failedKey;
    std::exception_ptr failure;
    try {
        // A value is removed from the preferences even when it is not a non-empty string, or when
        // the secure storage already holds the key; in that case the secure copy wins. An
        // exception stops the loop and leaves the later keys in place.
        const QVariantMap stored = co_await preferences->getAll();
        for (const QString &key : keys) {
            if (!stored.contains(key))
                continue;
            // Remembered before any await, so the warning can name the key that was in progress
            // when a call threw.
            failedKey = key;
            const QVariant value = stored.value(key);
            if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
                const std::optional<QString> existing = co_await secureStorage->read(key);
                if (!existing)
                    co_await secureStorage->write(key, value.toString());
            }
            co_await preferences->remove(key);
            m_logger->d(QStringLiteral("PSupabaseDataSource.initialize: moved %1 to the secure storage").arg(key));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A value that could not be moved stays where it was and is tried again at the next start.
    if (failure)
        m_logger->w(QStringLiteral("PSupabaseDataSource.initialize: could not move %1 to the secure storage (%2)")
                        .arg(failedKey, PErrors::typeName(failure)));
}

void PSupabaseDataSource::watchDeepLinks(std::shared_ptr<PDeepLinkPlugin> deepLinks)
{
    m_deepLinks = std::move(deepLinks);
    m_linkConnection = connect(m_deepLinks.get(), &PDeepLinkPlugin::linkReceived, this, &PSupabaseDataSource::handleLink);
    if (const auto initial = m_deepLinks->initialLink())
        handleLink(*initial);
}

void PSupabaseDataSource::handleLink(const QString &link)
{
    // The length and parameter bounds are checked on the raw text before QUrl parses it.
    if (!m_client || !isWithinIncomingLinkBounds(link))
        return;
    const QUrl url(link);
    if (!url.isValid() || !PAuthClient::isAuthCallback(url))
        return;
    // Never the link itself in the log: it carries a code or tokens.
    if (!isAcceptedIncomingLink(url, configuredLinkOrigins(m_options.backendUrl))) {
        m_logger->w(QStringLiteral("PSupabaseDataSource: an auth link from an unknown origin was refused"));
        return;
    }
    // Sessions come only from flows this installation started: a PKCE code whose verifier it keeps
    // (the exchange fails without one). A link with the tokens themselves was made elsewhere.
    if (carriesSessionTokens(url)) {
        m_logger->w(QStringLiteral("PSupabaseDataSource: a link carrying session tokens was refused"));
        return;
    }
    // A link never replaces the session of the signed-in user: they sign out first.
    if (carriesAuthCode(url) && m_client->auth().currentSession()) {
        m_logger->w(QStringLiteral("PSupabaseDataSource: a sign-in link was refused while a user is signed in"));
        return;
    }
    // Only local copies of the client and the logger are read after the coroutine suspends, so a
    // completion that outlives this object does not touch its members.
    completeSessionFromLink(url);
}

QCoro::Task<void> PSupabaseDataSource::completeSessionFromLink(QUrl url)
{
    // The shared_ptr copies keep the client and the logger alive in the coroutine frame until the
    // exchange ends.
    const auto client = m_client;
    const auto logger = m_logger;
    std::exception_ptr failure;
    try {
        co_await client->auth().getSessionFromUrl(url);
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures are logged by type name only, since the error text may quote the URL.
    if (failure) {
        logger->w(QStringLiteral("PSupabaseDataSource: the auth link could not be completed (%1)")
                      .arg(PErrors::typeName(failure)));
    } else {
        logger->d(QStringLiteral("PSupabaseDataSource: session completed from a link"));
    }
}

QCoro::Task<void> PSupabaseDataSource::dispose()
{
    std::exception_ptr failure;
    try {
        // Only an instance this object initialised is disposed. The cleanup below runs even when
        // disposal throws, and the error is rethrown at the end.
        if (m_ownsBackend && PBackendClient::isInstanceInitialized())
            co_await PBackendClient::disposeInstance();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared first, so a second dispose does not dispose the instance again; the transport reset
    // likewise stops a second close.
    m_ownsBackend = false;
    disconnect(m_linkConnection);
    if (m_ownedTransport) {
        m_ownedTransport->close();
        m_ownedTransport.reset();
    }
    if (failure)
        std::rethrow_exception(failure);
}

PBackendClient &PSupabaseDataSource::client() const
{
    if (!m_client)
        throw PStateError(QStringLiteral("PSupabaseDataSource.client was read before initialize"));
    return *m_client;
}

std::shared_ptr<PBackendClient> PSupabaseDataSource::sharedClient() const
{
    // Called only for its PStateError check before the pointer is handed out.
    client();
    return m_client;
}

PAuthClient &PSupabaseDataSource::auth() const
{
    return client().auth();
}

std::optional<PAuthUser> PSupabaseDataSource::currentUser() const
{
    return auth().currentUser();
}

std::optional<QString> PSupabaseDataSource::currentUserId() const
{
    const auto user = currentUser();
    // Empty when nobody is signed in; before initialize, currentUser throws instead.
    if (!user)
        return std::nullopt;
    return user->id;
}

QMetaObject::Connection PSupabaseDataSource::onAuthStateChange(QObject *context,
                                                               std::function<void(const PAuthEvent &)> listener) const
{
    // The header's contract (latest event at once, then each new one while context lives) is the
    // behaviour of auth().subscribe, which this call forwards to.
    return auth().subscribe(context, std::move(listener));
}
