#pragma once

#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/features/restaurant/domain/restaurant_model.h"
#include "app/utils/parlivo_logger.h"
#include "platform/backend/auth_client.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_plugins.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// How a test's data source is set up; everything but the address has a default.
struct PTestDataSourceSetup
{
    QUrl url;
    QString anonKey = QStringLiteral("anon-key");
    std::shared_ptr<PFakeSecureStoragePlugin> storage = std::make_shared<PFakeSecureStoragePlugin>();
    std::shared_ptr<PFakeDeepLinkPlugin> deepLinks = std::make_shared<PFakeDeepLinkPlugin>();
    std::shared_ptr<PFakePreferencesPlugin> preferences = std::make_shared<PFakePreferencesPlugin>();
    std::function<qint64()> clock;
    // Long, so that no background refresh runs in the middle of a test.
    std::chrono::milliseconds refreshTickInterval{3600000};
    // The backend client's transport; the data source's own when empty.
    PSupabaseDataSource::TransportFactory transportFactory;
};

// The data sources of tests: a backend data source over any server (the fake backend, a scripted
// server or the local backend), initialised, and the sessions a keychain holds.
namespace PTestDataSource {

// Initialised (a stored session restored); a failed initialisation is reported as a warning.
std::shared_ptr<PSupabaseDataSource> make(const PTestDataSourceSetup &setup, const ParlivoLoggerPtr &logger);
// The same with the rest of the set-up left as it is by default.
std::shared_ptr<PSupabaseDataSource> make(const QUrl &url, const QString &anonKey,
                                          std::shared_ptr<PFakeSecureStoragePlugin> storage,
                                          const ParlivoLoggerPtr &logger);
// Disposes and drops it (the backend client is process-wide: the next one can start afresh).
void dispose(std::shared_ptr<PSupabaseDataSource> &source);

// Puts a session into the keychain, so that the next data source over `url` starts signed in.
// expiresAt: Unix seconds; none: the session has no expiry time.
void storeSession(PFakeSecureStoragePlugin &storage, const QUrl &url, const QString &userId,
                  std::optional<qint64> expiresAt, const QString &accessToken = QStringLiteral("scripted-token"),
                  const QJsonObject &userMetadata = {});
// Stores a session as the backend answered it (access_token, refresh_token, user …).
void storeBackendSession(PFakeSecureStoragePlugin &storage, const QUrl &url, const QJsonObject &session);
// A data source over `url` signed in as `userId` through a stored session valid for an hour.
std::shared_ptr<PSupabaseDataSource> makeSignedIn(const QUrl &url, const QString &userId, const ParlivoLoggerPtr &logger);
// The same over the application's deadline transport with a short deadline and a small size cap, so
// that stalled and oversized answers fail quickly on the real code paths.
std::shared_ptr<PSupabaseDataSource> makeSignedInWithLimits(const QUrl &url, const QString &userId,
                                                            std::chrono::milliseconds deadline, qint64 sizeCap,
                                                            const ParlivoLoggerPtr &logger);

} // namespace PTestDataSource

// The fake backend of a test executable with the one data source over it (the backend client is
// process-wide, so an executable keeps one and signs out between tests), the device's keychain and
// deep-link plug-in, and the set-up and checks the screen tests share.
class PTestBackend
{
public:
    explicit PTestBackend(const ParlivoLoggerPtr &logger);
    ~PTestBackend();
    PTestBackend(const PTestBackend &) = delete;
    PTestBackend &operator=(const PTestBackend &) = delete;

    PFakeBackend &fake() { return m_fake; }
    const std::shared_ptr<PSupabaseDataSource> &supabase() const { return m_supabase; }
    const std::shared_ptr<PFakeDeepLinkPlugin> &deepLinks() const { return m_deepLinks; }
    const std::shared_ptr<PFakeSecureStoragePlugin> &keychain() const { return m_keychain; }

    // Signs in through the data source as the application does; false on failure.
    bool signIn(const QString &email, const QString &password = QStringLiteral("secret-123"));
    // A new confirmed owner (with this user metadata), signed in; the user id, empty on failure.
    QString signInNewOwner(const QString &prefix = QStringLiteral("owner"), const QJsonObject &metadata = {});
    // Leaves no session behind for the next test (the backend may be offline).
    void signOut();
    // A clean start for the next test: the backend online, without interceptors, nobody signed in,
    // the request record empty.
    void reset();
    std::optional<QString> currentUserId() const;
    std::optional<QString> currentEmail() const;

    // Follows an e-mailed auth link the way the browser and the portal do and hands the address it
    // leads to over to the application as a deep link; false when the link leads nowhere.
    bool followAuthLink(const QString &link);

    // Restaurants of these names for the signed-in owner, created in this order, and the one at
    // `selectedIndex` stored as the selection.
    QList<RestaurantModel> addRestaurants(const QStringList &names, std::optional<int> selectedIndex = std::nullopt);
    // The signed-in owner's restaurants as the backend has them now, oldest first.
    QList<RestaurantModel> storedRestaurants() const;
    // The selection stored in the signed-in owner's settings row.
    std::optional<QString> storedSelection() const;

private:
    PFakeBackend m_fake;
    ParlivoLoggerPtr m_logger;
    std::shared_ptr<PFakeSecureStoragePlugin> m_keychain = std::make_shared<PFakeSecureStoragePlugin>();
    std::shared_ptr<PFakeDeepLinkPlugin> m_deepLinks = std::make_shared<PFakeDeepLinkPlugin>();
    std::shared_ptr<PSupabaseDataSource> m_supabase;
};
