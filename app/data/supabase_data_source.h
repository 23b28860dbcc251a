#pragma once

#include "app/utils/parlivo_logger.h"
#include "platform/backend/auth_state.h"
#include "platform/backend/http_transport.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PAuthClient;
class PBackendClient;
class PDeepLinkPlugin;
class PPreferencesPlugin;
class PSecureStoragePlugin;
struct PAuthUser;

// Owns the backend client for the application: initialises the process-wide client once (or reuses
// the one already initialised), gives it the deadline HTTP client as transport, keeps the session
// and the PKCE verifier in the secure storage, restores the stored session and completes sessions
// that arrive in deep links. Repositories take the client, the auth client, the current user and
// the auth event stream from here.
class PSupabaseDataSource : public QObject
{
    Q_OBJECT
public:
    using TransportFactory = std::function<std::shared_ptr<PHttpTransport>()>;

    struct Options
    {
        QUrl backendUrl;  // the build setting when empty
        QString anonKey;  // the build setting when empty
        TransportFactory transportFactory; // a PDeadlineHttpClient when empty
        // The host's plug-ins; the registered ones when not given. Without a secure storage the
        // session lives for this run only.
        std::shared_ptr<PSecureStoragePlugin> secureStorage;
        // Where earlier versions kept the session and the verifier; their values move to the
        // secure storage once.
        std::shared_ptr<PPreferencesPlugin> preferences;
        std::shared_ptr<PDeepLinkPlugin> deepLinks;
        std::chrono::milliseconds refreshTickInterval{10000};
        std::chrono::milliseconds expiryMargin{30000};
        std::function<qint64()> clock;
    };

    PSupabaseDataSource();
    explicit PSupabaseDataSource(Options options, QObject *parent = nullptr);
    ~PSupabaseDataSource() override;

    QCoro::Task<void> initialize(ParlivoLoggerPtr logger);
    QCoro::Task<void> dispose();

    // The backend client; reading it (or auth, the user, the events) before initialize() is a
    // PStateError.
    PBackendClient &client() const;
    std::shared_ptr<PBackendClient> sharedClient() const;
    PAuthClient &auth() const;
    std::optional<PAuthUser> currentUser() const;
    std::optional<QString> currentUserId() const;
    // The auth events: the listener gets the latest event at once, then every new one while
    // context lives.
    QMetaObject::Connection onAuthStateChange(QObject *context, std::function<void(const PAuthEvent &)> listener) const;

    bool ownsBackend() const { return m_ownsBackend; }
    std::shared_ptr<PHttpTransport> ownedTransport() const { return m_ownedTransport; }

private:
    QCoro::Task<void> moveLegacySecrets(std::shared_ptr<PSecureStoragePlugin> secureStorage,
                                        std::shared_ptr<PPreferencesPlugin> preferences, QStringList keys);
    void watchDeepLinks(std::shared_ptr<PDeepLinkPlugin> deepLinks);
    void handleLink(const QString &link);
    QCoro::Task<void> completeSessionFromLink(QUrl url);

    Options m_options;
    ParlivoLoggerPtr m_logger;
    std::shared_ptr<PBackendClient> m_client;
    std::shared_ptr<PHttpTransport> m_ownedTransport;
    std::shared_ptr<PDeepLinkPlugin> m_deepLinks;
    QMetaObject::Connection m_linkConnection;
    bool m_ownsBackend = false;
};
