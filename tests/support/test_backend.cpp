/*
 * Builds initialised backend data sources for tests, and keeps one of them over the fake backend
 * for the screen tests. PTestDataSource::make copies a setup into the data source's options and
 * blocks until initialisation settles; a failure is only warned about, so the caller still gets a
 * source. The signed-in variants first write a session into the fake keychain under the backend
 * client's storage key, so initialisation restores it. PTestBackend owns the fake backend, a
 * keychain and a deep-link plug-in, builds its data source from them on construction and disposes
 * it on destruction; its restaurant and settings helpers go straight to the fake backend for
 * whoever is signed in at that moment.
 */
#include "tests/support/test_backend.h"

#include "app/data/supabase_data_source.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_user.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/deadline_http_client.h"
#include "tests/support/test_wait.h"

#include <QDateTime>
#include <QJsonDocument>

// ---- PTestDataSource

std::shared_ptr<PSupabaseDataSource> PTestDataSource::make(const PTestDataSourceSetup &setup, const ParlivoLoggerPtr &logger)
{
    PSupabaseDataSource::Options options;
    options.backendUrl = setup.url;
    options.anonKey = setup.anonKey;
    options.secureStorage = setup.storage;
    options.preferences = setup.preferences;
    options.deepLinks = setup.deepLinks;
    options.refreshTickInterval = setup.refreshTickInterval;
    options.clock = setup.clock;
    options.transportFactory = setup.transportFactory;
    auto source = std::make_shared<PSupabaseDataSource>(options);
    // PTestWait::settle blocks until initialize finishes, so when make returns a stored session
    // has already been restored or the failure reported.
    const auto initialized = PTestWait::settle(source->initialize(logger));
    // A failed initialisation does not fail the test here; the source is returned anyway and the
    // test judges the outcome itself.
    if (!initialized.succeeded())
        qWarning("data source did not initialise: %s", PTestWait::describe(initialized.error).constData());
    return source;
}

void PTestDataSource::dispose(std::shared_ptr<PSupabaseDataSource> &source)
{
    // A null source has nothing to dispose; reset still runs, so the caller's pointer ends empty
    // either way.
    if (source)
        PTestWait::settle(source->dispose());
    source.reset();
}

void PTestDataSource::storeSession(PFakeSecureStoragePlugin &storage, const QUrl &url, const QString &userId,
                                   std::optional<qint64> expiresAt, const QString &accessToken,
                                   const QJsonObject &userMetadata)
{
    // Only the user id, the access token and the metadata vary; the other fields are fixed values
    // shaped like a backend session.
    QJsonObject session{{"access_token", accessToken}, {"token_type", "bearer"}, {"refresh_token", "refresh"},
                        {"user", QJsonObject{{"id", userId}, {"email", "owner@example.com"}, {"user_metadata", userMetadata}}}};
    // Without expiresAt neither expiry field is written; with it, expires_in is always 3600,
    // whatever expires_at says.
    if (expiresAt) {
        session.insert(QStringLiteral("expires_at"), *expiresAt);
        session.insert(QStringLiteral("expires_in"), 3600);
    }
    storeBackendSession(storage, url, session);
}

void PTestDataSource::storeBackendSession(PFakeSecureStoragePlugin &storage, const QUrl &url, const QJsonObject &session)
{
    // The key is derived from the URL, so only a data source over the same url finds this session;
    // the session is stored as compact JSON text.
    storage.set(PBackendClient::sessionStorageKey(url), QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
}

std::shared_ptr<PSupabaseDataSource> PTestDataSource::make(const QUrl &url, const QString &anonKey,
                                                           std::shared_ptr<PFakeSecureStoragePlugin> storage,
                                                           const ParlivoLoggerPtr &logger)
{
    PTestDataSourceSetup setup;
    setup.url = url;
    setup.anonKey = anonKey;
    setup.storage = std::move(storage);
    return make(setup, logger);
}

std::shared_ptr<PSupabaseDataSource> PTestDataSource::makeSignedIn(const QUrl &url, const QString &userId,
                                                                   const ParlivoLoggerPtr &logger)
{
    PTestDataSourceSetup setup;
    setup.url = url;
    // setup.storage starts as a fresh keychain, so only this source sees the session; it expires
    // an hour from now, e.g. now = 1000 gives expires_at = 4600.
    storeSession(*setup.storage, url, userId, QDateTime::currentSecsSinceEpoch() + 3600);
    return make(setup, logger);
}

std::shared_ptr<PSupabaseDataSource> PTestDataSource::makeSignedInWithLimits(const QUrl &url, const QString &userId,
                                                                             std::chrono::milliseconds deadline,
                                                                             qint64 sizeCap, const ParlivoLoggerPtr &logger)
{
    PTestDataSourceSetup setup;
    setup.url = url;
    // The factory captures the deadline and cap by value and makes a new PDeadlineHttpClient on
    // each call.
    setup.transportFactory = [deadline, sizeCap] {
        return std::make_shared<PDeadlineHttpClient>(deadline, nullptr, sizeCap);
    };
    storeSession(*setup.storage, url, userId, QDateTime::currentSecsSinceEpoch() + 3600);
    return make(setup, logger);
}

// ---- PTestBackend

PTestBackend::PTestBackend(const ParlivoLoggerPtr &logger)
    : m_logger(logger)
{
    PTestDataSourceSetup setup;
    setup.url = m_fake.url();
    setup.anonKey = m_fake.anonKey();
    setup.storage = m_keychain;
    setup.deepLinks = m_deepLinks;
    // The member keychain and deep-link plug-in go into the setup, so tests can inspect and drive
    // them through keychain() and deepLinks(); preferences stay the setup's default fresh ones.
    m_supabase = PTestDataSource::make(setup, logger);
}

PTestBackend::~PTestBackend()
{
    PTestDataSource::dispose(m_supabase);
}

bool PTestBackend::signIn(const QString &email, const QString &password)
{
    // Blocks until the sign-in settles; the result only says whether that call succeeded.
    return PTestWait::settle(m_supabase->auth().signInWithPassword(email, password)).succeeded();
}

QString PTestBackend::signInNewOwner(const QString &prefix, const QJsonObject &metadata)
{
    const QString email = PFakeBackend::uniqueEmail(prefix);
    // The owner gets the same default password that signIn uses, so the call below can rely on its
    // default.
    m_fake.createOwner(email, QStringLiteral("secret-123"), metadata);
    if (!signIn(email))
        return {};
    // The id is read back from the data source; it is empty if no user is current despite a
    // successful sign-in.
    return currentUserId().value_or(QString());
}

void PTestBackend::signOut()
{
    if (m_supabase)
        PTestWait::settle(m_supabase->auth().signOut(PAuthClient::SignOutScope::Local));
}

void PTestBackend::reset()
{
    // The backend is put online and its intercepts are cleared before signing out, so the
    // sign-out's requests reach it unhindered; the request record is cleared last, so those
    // requests are not left in it.
    m_fake.goOnline();
    m_fake.clearIntercepts();
    signOut();
    m_fake.clearRequests();
}

std::optional<QString> PTestBackend::currentUserId() const
{
    return m_supabase->currentUserId();
}

std::optional<QString> PTestBackend::currentEmail() const
{
    const std::optional<PAuthUser> user = m_supabase->currentUser();
    return user ? std::optional<QString>(user->email) : std::nullopt;
}

bool PTestBackend::followAuthLink(const QString &link)
{
    const QString location = m_fake.followAuthLink(link);
    // An empty location means the link leads nowhere: no deep link is handed over.
    if (location.isEmpty())
        return false;
    m_deepLinks->handleLink(location);
    return true;
}

QList<RestaurantModel> PTestBackend::addRestaurants(const QStringList &names, std::optional<int> selectedIndex)
{
    const std::optional<QString> userId = currentUserId();
    // With nobody signed in, nothing is inserted and the list is empty.
    if (!userId)
        return {};
    QList<RestaurantModel> list;
    for (const QString &name : names)
        list.append(RestaurantModel::fromJson(m_fake.insertRestaurant(*userId, name)));
    if (selectedIndex)
        m_fake.writeSettings(*userId, QJsonObject{{QStringLiteral("selected_restaurant_id"), list.at(*selectedIndex).id()}});
    return list;
}

QList<RestaurantModel> PTestBackend::storedRestaurants() const
{
    QList<RestaurantModel> list;
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        return list;
    for (const QJsonObject &row : m_fake.restaurants(*userId))
        list.append(RestaurantModel::fromJson(row));
    return list;
}

std::optional<QString> PTestBackend::storedSelection() const
{
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        return std::nullopt;
    const std::optional<QJsonObject> row = m_fake.settingsRow(*userId);
    // A missing row, or a selection that is not a string (such as null), both give nullopt.
    if (!row || !row->value(QStringLiteral("selected_restaurant_id")).isString())
        return std::nullopt;
    return row->value(QStringLiteral("selected_restaurant_id")).toString();
}
