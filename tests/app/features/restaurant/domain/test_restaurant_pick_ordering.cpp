/*
 * Integration tests of restaurant picking against a local development server that runs once for
 * the whole test run. initTestCase starts the server and builds one data source, preferences store
 * and set of repositories, all sharing one log. Each test signs in a new owner, creates two
 * restaurants through the repository and opens a ProviderContainer. Its overrides inject those
 * shared objects along with the application's feature bindings. After picks through
 * selectedRestaurantIdProvider, three places must agree: the settings row read back from the
 * server, the selection provider and the current restaurant. cleanupTestCase tears everything down
 * in reverse order of construction.
 */
#include "app/features/app/ui/feature_bindings.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/data/settings_repository.h"
#include "platform/backend/auth_client.h"

#include "support/devserver_launcher.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_log.h"
#include "support/test_wait.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;
using Level = ParlivoLogger::Level;



// Restaurant picks against the local backend: quick picks are stored in the order they were
// made, and a pick made while the first load stores its fallback wins.
class TestRestaurantPickOrdering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{true, true, {}});
        // Every test needs the server, so a failed start aborts the run and shows the server's own
        // error text.
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_supabase = PTestDataSource::make(m_server->url(), m_server->anonKey(), std::make_shared<PFakeSecureStoragePlugin>(),
                                           m_log.logger);
        m_prefs = PTestContainer::makePrefs(m_log.logger);
        m_restaurants = std::make_unique<PRestaurantRepository>(m_supabase, m_log.logger);
        m_settings = std::make_unique<PSettingsRepository>(m_supabase, m_prefs, m_log.logger, nullptr);

        // An id of a restaurant that is not the test owner's: the demo owner's first one.
        const QString demoToken =
            m_server->signIn(QStringLiteral("demo@parlivo.test"), QStringLiteral("parlivo-demo")).value("access_token").toString();
        // Sorting by created_at ascending makes index 0 the demo owner's oldest restaurant. The
        // status check comes before the array is indexed.
        const auto demo = m_server->rest("GET", "/rest/v1/restaurants?select=id&order=created_at.asc", {}, demoToken);
        QCOMPARE(demo.status, 200);
        // On an empty array, at(0) yields an undefined value whose id reads as an empty string.
        // The isEmpty check below catches that case.
        m_foreignId = demo.array().at(0).toObject().value("id").toString();
        QVERIFY(!m_foreignId.isEmpty());
    }

    // Clearing the log before each test means the error counts only see that test's entries.
    void init() { m_log.entries.clear(); }

    // The repositories are released before the data source they share. The data source's dispose
    // task is settled before it is dropped, and the server stops last.
    void cleanupTestCase()
    {
        m_restaurants.reset();
        m_settings.reset();
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        if (m_server)
            m_server->stop();
    }

    // With no stored selection the chain settles on the first created restaurant. Six overlapping
    // picks then check that stored writes keep click order.
    void quickPicksAreStoredInOrder()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        P_AWAIT(first, m_restaurants->createRestaurant(QStringLiteral("First")));
        P_AWAIT(second, m_restaurants->createRestaurant(QStringLiteral("Second")));
        auto container = makeContainer(PAuthState::authenticated);
        // The empty callback only holds a subscription, keeping the current restaurant observed
        // while the selection changes.
        auto subscription = container->listen(restaurantNotifierProvider, [](const auto &) {});
        P_AWAIT(before, container->future(restaurantNotifierProvider));
        QCOMPARE(before, std::optional<RestaurantModel>(first));

        // The owner clicks back and forth without waiting for the backend; the last pick wins.
        SelectedRestaurantIdNotifier &selection = container->notifier(selectedRestaurantIdProvider);
        // All six select tasks start before any is awaited, so their backend writes overlap.
        // Clicks 0, 2 and 4 pick First; clicks 1, 3 and 5 pick Second, so the last click is
        // Second.
        std::vector<QCoro::Task<void>> picks;
        for (int click = 0; click < 6; ++click)
            picks.push_back(selection.select(click % 2 == 0 ? first.id() : second.id()));
        for (QCoro::Task<void> &pick : picks)
            P_AWAIT_DONE(std::move(pick));

        P_AWAIT(row, m_settings->getUserSettings(userId));
        // The stored row holds Second only if the writes landed in click order, whatever order
        // their answers came back in.
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(second.id()));
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(second.id()));
        QTRY_COMPARE(container->read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(second));
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("SelectedRestaurantIdNotifier.select failed")), 0);
    }

    // No settings row exists, so the first load writes a fallback selection. A pick is injected as
    // soon as that write is seen pending.
    void pickWhileTheFallbackIsStoredWins()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        P_AWAIT(first, m_restaurants->createRestaurant(QStringLiteral("First")));
        P_AWAIT(second, m_restaurants->createRestaurant(QStringLiteral("Second")));
        auto container = makeContainer(PAuthState::authenticated);
        // Nothing stored: the first load stores the first restaurant. The owner picks the second
        // one while that write is on its way.
        QObject context;
        bool scheduled = false;
        std::optional<QCoro::Task<void>> picking;
        // The callback fires on each change of the pending-write flag. std::exchange returns the
        // old value of scheduled and sets it to true, so only the first true schedules a pick.
        auto writes = container->listen(settingsMutationPendingProvider, [&](const bool &writing) {
            if (!writing || std::exchange(scheduled, true))
                return;
            // The queued call runs the select later from the event loop, not inside the
            // container's own notification. The resulting task is kept in picking so it can be
            // awaited.
            QMetaObject::invokeMethod(
                &context,
                [&] { picking.emplace(container->notifier(selectedRestaurantIdProvider).select(second.id())); },
                Qt::QueuedConnection);
        });
        // This subscription starts the chain whose first load writes the fallback. The write
        // listener is registered before it so the start of that write is observed.
        auto subscription = container->listen(restaurantNotifierProvider, [](const auto &) {});
        // QTRY_VERIFY spins the event loop until the queued select has run.
        QTRY_VERIFY(picking.has_value());
        P_AWAIT_DONE(std::move(*picking));
        QTRY_VERIFY(!container->read(selectedRestaurantIdProvider).isLoading());
        QTest::qWait(50); // a fixed wait: the first load does not take the pick back in it
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(second.id()));
        QTRY_COMPARE(container->read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(second));
        P_AWAIT(row, m_settings->getUserSettings(userId));
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(second.id()));
        // First only exists so that Second is not the default pick.
        Q_UNUSED(first);
    }

private:
    // A 1 ms retry delay keeps failing loads from stretching test time.
    static ProviderContainerOptions quickRetry()
    {
        ProviderContainerOptions options;
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        return options;
    }

    std::unique_ptr<ProviderContainer> makeContainer(PAuthState state)
    {
        // The logger, data source and preferences are the test's shared instances, and the
        // authentication state is fixed by the test notifier.
        std::vector<ProviderOverride> overrides{
            loggerProvider.overrideWithValue(m_log.logger), supabaseDataSourceProvider.overrideWithValue(m_supabase),
            sharedPrefsDataSourceProvider.overrideWithValue(m_prefs),
            authNotifierProvider.overrideWith([state] { return std::make_unique<PTestAuthNotifier>(state); })};
        // The selection is stored through what the composition root binds.
        for (ProviderOverride &binding : featureBindings())
            overrides.push_back(std::move(binding));
        return std::make_unique<ProviderContainer>(std::move(overrides), quickRetry());
    }

    // A unique email gives each test an owner with no restaurants or settings yet. An empty return
    // means creation or sign-in failed, and callers check for it.
    QString signInNewOwner()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("chain"));
        if (m_server->createOwner(email, QStringLiteral("secret-123")).isEmpty())
            return {};
        const auto signedIn =
            PTestWait::settle(m_supabase->auth().signInWithPassword(email, QStringLiteral("secret-123")));
        if (signedIn.error)
            return {};
        return m_supabase->currentUserId().value_or(QString());
    }

    // A stored selection of a restaurant the owner cannot see (the local backend's policy refuses to
    // write one, a hosted backend may hold one): written past the row policies.
    void storeForeignSelection(const QString &userId)
    {
        const QString error = m_server->superuserSql(
            QStringLiteral("insert into public.user_settings (user_id, selected_restaurant_id) values ('%1', '%2') "
                           "on conflict (user_id) do update set selected_restaurant_id = excluded.selected_restaurant_id")
                .arg(userId, m_foreignId));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    std::unique_ptr<PDevServerLauncher> m_server;
    PTestLog m_log;
    // Shared with both repositories and every container the tests open.
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<PRestaurantRepository> m_restaurants;
    std::unique_ptr<PSettingsRepository> m_settings;
    QString m_foreignId;
};

P_TEST_GUILESS_MAIN(TestRestaurantPickOrdering)
#include "test_restaurant_pick_ordering.moc"
