#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/features/settings/data/settings_repository.h"
#include "platform/backend/auth_client.h"

#include "app/features/restaurant/restaurant_test_support.h"
#include "support/devserver_launcher.h"

#include <QTest>

using namespace PRestaurantTest;
using namespace std::chrono_literals;
using Level = ParlivoLogger::Level;


namespace {

// A list notifier whose load fails or gives a fixed list; its operations are the real ones.
class ScriptedListNotifier : public RestaurantListNotifier
{
public:
    explicit ScriptedListNotifier(std::optional<QList<RestaurantModel>> list)
        : m_list(std::move(list))
    {
    }
    QCoro::Task<QList<RestaurantModel>> build() override
    {
        if (!m_list)
            throw PGeneralException(QStringLiteral("list load failed"));
        co_return *m_list;
    }

private:
    std::optional<QList<RestaurantModel>> m_list;
};

const QString unknownId = QStringLiteral("00000000-0000-4000-8000-0000000000ff");

} // namespace

// The chain list → selected id → current restaurant against the local backend, with the
// authentication state set by the test.
class TestRestaurantProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{true, true, {}});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_supabase = makeDataSource(m_server->url(), m_server->anonKey(), std::make_shared<PFakeSecureStoragePlugin>(),
                                    m_log.logger);
        m_prefs = makePrefs(m_log.logger);
        m_restaurants = std::make_unique<PRestaurantRepository>(m_supabase, m_log.logger);
        m_settings = std::make_unique<PSettingsRepository>(m_supabase, m_prefs, m_log.logger, nullptr);

        // An id of a restaurant that is not the test owner's: the demo owner's first one.
        const QString demoToken =
            m_server->signIn(QStringLiteral("demo@parlivo.test"), QStringLiteral("parlivo-demo")).value("access_token").toString();
        const auto demo = m_server->rest("GET", "/rest/v1/restaurants?select=id&order=created_at.asc", {}, demoToken);
        QCOMPARE(demo.status, 200);
        m_foreignId = demo.array().at(0).toObject().value("id").toString();
        QVERIFY(!m_foreignId.isEmpty());
    }

    void init() { m_log.entries.clear(); }

    void cleanupTestCase()
    {
        m_restaurants.reset();
        m_settings.reset();
        if (m_supabase)
            PTaskSettle::settle(m_supabase->dispose());
        m_supabase.reset();
        if (m_server)
            m_server->stop();
    }

    void notSignedInGivesAnEmptyChain_data()
    {
        QTest::addColumn<PAuthState>("state");
        QTest::newRow("unauthenticated") << PAuthState::unauthenticated;
        QTest::newRow("loading") << PAuthState::loading;
        QTest::newRow("password recovery") << PAuthState::passwordRecovery;
    }

    void notSignedInGivesAnEmptyChain()
    {
        QFETCH(PAuthState, state);
        // The backend would answer with a restaurant: the empty list proves no request was made.
        QVERIFY(!signInNewOwner().isEmpty());
        RESTAURANT_AWAIT(created, m_restaurants->createRestaurant(QStringLiteral("Hidden")));
        Q_UNUSED(created);
        auto container = makeContainer(state);
        RESTAURANT_AWAIT(current, container->future(restaurantNotifierProvider));
        QCOMPARE(current, std::nullopt);
        QVERIFY(container->read(restaurantListProvider).requireValue().isEmpty());
        RESTAURANT_AWAIT(selected, container->future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::nullopt);
        RESTAURANT_AWAIT(row, m_settings->getUserSettings(*m_supabase->currentUserId()));
        QCOMPARE(row, std::nullopt);
    }

    void storedSelectionIsKeptWithoutWrite()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(first, m_restaurants->createRestaurant(QStringLiteral("First")));
        RESTAURANT_AWAIT(second, m_restaurants->createRestaurant(QStringLiteral("Second")));
        RESTAURANT_AWAIT(stored, m_settings->updateSettings(userId, {{"selected_restaurant_id", second.id()}}));

        auto container = makeContainer(PAuthState::authenticated);
        RESTAURANT_AWAIT(current, container->future(restaurantNotifierProvider));
        QVERIFY(current);
        QCOMPARE(current->id(), second.id());
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(second.id()));
        QCOMPARE(container->read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{first, second}));

        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QVERIFY(row);
        QCOMPARE(row->updatedAt(), stored.updatedAt()); // nothing was written
    }

    void unknownStoredIdIsReplacedByTheFirstAndWritten()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(first, m_restaurants->createRestaurant(QStringLiteral("First")));
        RESTAURANT_AWAIT(second, m_restaurants->createRestaurant(QStringLiteral("Second")));
        Q_UNUSED(second);
        storeForeignSelection(userId);

        auto container = makeContainer(PAuthState::authenticated);
        RESTAURANT_AWAIT(selected, container->future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::optional<QString>(first.id()));
        RESTAURANT_AWAIT(current, container->future(restaurantNotifierProvider));
        QCOMPARE(current, std::optional<RestaurantModel>(first));
        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(first.id()));
    }

    void noSettingsRowAndOneRestaurantSelectsAndWrites()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(only, m_restaurants->createRestaurant(QStringLiteral("Only")));

        auto container = makeContainer(PAuthState::authenticated);
        RESTAURANT_AWAIT(current, container->future(restaurantNotifierProvider));
        QCOMPARE(current, std::optional<RestaurantModel>(only));
        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QVERIFY(row);
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(only.id()));
    }

    void emptyListGivesNoRestaurantEvenWithAStoredId()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        storeForeignSelection(userId);
        RESTAURANT_AWAIT(stored, m_settings->getUserSettings(userId));
        QVERIFY(stored);

        auto container = makeContainer(PAuthState::authenticated);
        RESTAURANT_AWAIT(current, container->future(restaurantNotifierProvider));
        QCOMPARE(current, std::nullopt);
        RESTAURANT_AWAIT(selected, container->future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::nullopt);
        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QCOMPARE(row->updatedAt(), stored->updatedAt());
    }

    void selectShowsAtOnceThenWrites()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(first, m_restaurants->createRestaurant(QStringLiteral("First")));
        RESTAURANT_AWAIT(second, m_restaurants->createRestaurant(QStringLiteral("Second")));
        auto container = makeContainer(PAuthState::authenticated);
        auto subscription = container->listen(restaurantNotifierProvider, [](const auto &) {});
        RESTAURANT_AWAIT(before, container->future(restaurantNotifierProvider));
        QCOMPARE(before, std::optional<RestaurantModel>(first));

        QCoro::Task<void> selecting = container->notifier(selectedRestaurantIdProvider).select(second.id());
        // Before any answer from the backend.
        QCOMPARE(container->read(selectedRestaurantIdProvider).value(), std::optional<std::optional<QString>>(second.id()));
        RESTAURANT_AWAIT_DONE(std::move(selecting));
        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(second.id()));
        QTRY_COMPARE(container->read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(second));
    }

    void quickPicksAreStoredInOrder()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(first, m_restaurants->createRestaurant(QStringLiteral("First")));
        RESTAURANT_AWAIT(second, m_restaurants->createRestaurant(QStringLiteral("Second")));
        auto container = makeContainer(PAuthState::authenticated);
        auto subscription = container->listen(restaurantNotifierProvider, [](const auto &) {});
        RESTAURANT_AWAIT(before, container->future(restaurantNotifierProvider));
        QCOMPARE(before, std::optional<RestaurantModel>(first));

        // The owner clicks back and forth without waiting for the backend; the last pick wins.
        SelectedRestaurantIdNotifier &selection = container->notifier(selectedRestaurantIdProvider);
        std::vector<QCoro::Task<void>> picks;
        for (int click = 0; click < 6; ++click)
            picks.push_back(selection.select(click % 2 == 0 ? first.id() : second.id()));
        for (QCoro::Task<void> &pick : picks)
            RESTAURANT_AWAIT_DONE(std::move(pick));

        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(second.id()));
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(second.id()));
        QTRY_COMPARE(container->read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(second));
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("SelectedRestaurantIdNotifier.select failed")), 0);
    }

    void pickWhileTheFallbackIsStoredWins()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(first, m_restaurants->createRestaurant(QStringLiteral("First")));
        RESTAURANT_AWAIT(second, m_restaurants->createRestaurant(QStringLiteral("Second")));
        auto container = makeContainer(PAuthState::authenticated);
        // Nothing stored: the first load stores the first restaurant. The owner picks the second
        // one while that write is on its way.
        QObject context;
        bool scheduled = false;
        std::optional<QCoro::Task<void>> picking;
        auto writes = container->listen(settingsMutationPendingProvider, [&](const bool &writing) {
            if (!writing || std::exchange(scheduled, true))
                return;
            QMetaObject::invokeMethod(
                &context,
                [&] { picking.emplace(container->notifier(selectedRestaurantIdProvider).select(second.id())); },
                Qt::QueuedConnection);
        });
        auto subscription = container->listen(restaurantNotifierProvider, [](const auto &) {});
        QTRY_VERIFY(picking.has_value());
        RESTAURANT_AWAIT_DONE(std::move(*picking));
        QTRY_VERIFY(!container->read(selectedRestaurantIdProvider).isLoading());
        QTest::qWait(50);
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(second.id()));
        QTRY_COMPARE(container->read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(second));
        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(second.id()));
        Q_UNUSED(first);
    }

    void selectWhileTheSelectionLoadsWins()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(first, m_restaurants->createRestaurant(QStringLiteral("First")));
        RESTAURANT_AWAIT(second, m_restaurants->createRestaurant(QStringLiteral("Second")));
        auto container = makeContainer(PAuthState::authenticated);
        auto subscription = container->listen(selectedRestaurantIdProvider, [](const auto &) {});
        // The first load is still on its way to the backend when the owner picks.
        QVERIFY(container->read(selectedRestaurantIdProvider).isLoading());
        RESTAURANT_AWAIT_DONE(container->notifier(selectedRestaurantIdProvider).select(second.id()));
        QTRY_VERIFY(!container->read(selectedRestaurantIdProvider).isLoading());
        QTest::qWait(50);
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(second.id()));
        RESTAURANT_AWAIT(current, container->future(restaurantNotifierProvider));
        QCOMPARE(current, std::optional<RestaurantModel>(second));
        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(second.id()));
        Q_UNUSED(first);
    }

    void selectWithoutUserDoesNothing()
    {
        RESTAURANT_AWAIT_DONE(m_supabase->auth().signOut());
        auto container = makeContainer(PAuthState::authenticated);
        RESTAURANT_AWAIT(selected, container->future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::nullopt);
        RESTAURANT_AWAIT_DONE(container->notifier(selectedRestaurantIdProvider).select(unknownId));
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::nullopt);
        QVERIFY(!m_log.contains(Level::Error, QStringLiteral("SelectedRestaurantIdNotifier.select failed")));
    }

    void failedSelectWriteIsLoggedAndTheSelectionStays()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        auto container = makeContainer(PAuthState::authenticated);
        RESTAURANT_AWAIT(selected, container->future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::nullopt);
        // No such restaurant: the backend rejects the write.
        RESTAURANT_AWAIT_DONE(container->notifier(selectedRestaurantIdProvider).select(unknownId));
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(unknownId));
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("SelectedRestaurantIdNotifier.select failed")), 1);
    }

    void failedFallbackWriteIsLoggedAndTheResultStays()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        // A list with a restaurant the backend does not know: writing it as the selection fails.
        const RestaurantModel ghost(unknownId, userId, QStringLiteral("Ghost"), std::nullopt, std::nullopt,
                                    PUtcTimestamp::now(), PUtcTimestamp::now());
        auto overrides = baseOverrides(m_log.logger, m_supabase, m_prefs, PAuthState::authenticated);
        overrides.push_back(restaurantListProvider.overrideWith(
            [ghost] { return std::make_unique<ScriptedListNotifier>(QList<RestaurantModel>{ghost}); }));
        ProviderContainer container(overrides, quickRetry());
        RESTAURANT_AWAIT(selected, container.future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::optional<QString>(unknownId));
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("SelectedRestaurantIdNotifier.build fallback persist failed")), 1);
        RESTAURANT_AWAIT(current, container.future(restaurantNotifierProvider));
        QCOMPARE(current, std::optional<RestaurantModel>(ghost));
    }

    void authenticationChangesRebuildTheChain()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(first, m_restaurants->createRestaurant(QStringLiteral("First")));
        auto container = makeContainer(PAuthState::authenticated);
        auto subscription = container->listen(restaurantNotifierProvider, [](const auto &) {});
        RESTAURANT_AWAIT(signedIn, container->future(restaurantNotifierProvider));
        QCOMPARE(signedIn, std::optional<RestaurantModel>(first));

        container->notifier(authNotifierProvider).setState(PAuthState::loading);
        QTRY_COMPARE(container->read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(std::optional<RestaurantModel>()));
        QVERIFY(container->read(restaurantListProvider).requireValue().isEmpty());
        QCOMPARE(container->read(selectedRestaurantIdProvider).value(),
                 std::optional<std::optional<QString>>(std::optional<QString>()));

        container->notifier(authNotifierProvider).setState(PAuthState::authenticated);
        QTRY_COMPARE(container->read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(first));
    }

    void mutationsPatchTheListInPlace()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(a, m_restaurants->createRestaurant(QStringLiteral("A")));
        RESTAURANT_AWAIT(b, m_restaurants->createRestaurant(QStringLiteral("B")));
        RESTAURANT_AWAIT(c, m_restaurants->createRestaurant(QStringLiteral("C")));
        auto container = makeContainer(PAuthState::authenticated);
        auto subscription = container->listen(restaurantNotifierProvider, [](const auto &) {});
        RESTAURANT_AWAIT(loaded, container->future(restaurantListProvider));
        QCOMPARE(loaded, (QList<RestaurantModel>{a, b, c}));
        RestaurantListNotifier &list = container->notifier(restaurantListProvider);

        RESTAURANT_AWAIT(renamed, list.updateRestaurant(b.id(), QJsonObject{{"name", "B renamed"}}));
        QCOMPARE(renamed.name(), QStringLiteral("B renamed"));
        QCOMPARE(container->read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{a, renamed, c}));

        RESTAURANT_AWAIT(d, list.create(QStringLiteral("D")));
        QCOMPARE(container->read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{a, renamed, c, d}));

        // Deleting the current restaurant leaves the selection alone; the current one falls back to
        // the first without a write.
        RESTAURANT_AWAIT_DONE(container->notifier(selectedRestaurantIdProvider).select(c.id()));
        QTRY_COMPARE(container->read(restaurantNotifierProvider).value(), std::optional<std::optional<RestaurantModel>>(c));
        RESTAURANT_AWAIT(beforeDelete, m_settings->getUserSettings(userId));
        RESTAURANT_AWAIT_DONE(list.delete_(c.id()));
        QCOMPARE(container->read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{a, renamed, d}));
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(c.id()));
        QTRY_COMPARE(container->read(restaurantNotifierProvider).value(), std::optional<std::optional<RestaurantModel>>(a));
        RESTAURANT_AWAIT(backend, m_restaurants->listRestaurants());
        QCOMPARE(backend, (QList<RestaurantModel>{a, renamed, d}));
        Q_UNUSED(beforeDelete);
    }

    void createWhileTheListFailedGivesOnlyTheNewRestaurant()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        auto overrides = baseOverrides(m_log.logger, m_supabase, m_prefs, PAuthState::authenticated);
        overrides.push_back(
            restaurantListProvider.overrideWith([] { return std::make_unique<ScriptedListNotifier>(std::nullopt); }));
        ProviderContainer container(overrides, quickRetry());
        const auto failed = PTaskSettle::settle(container.future(restaurantListProvider));
        QVERIFY(failed.error);
        QVERIFY(container.read(restaurantListProvider).hasError());
        // The current restaurant fails with the list.
        const auto current = PTaskSettle::settle(container.future(restaurantNotifierProvider));
        QCOMPARE(PErrors::text(current.error), PErrors::text(failed.error));

        RESTAURANT_AWAIT(created, container.notifier(restaurantListProvider).create(QStringLiteral("Fresh")));
        QCOMPARE(container.read(restaurantListProvider).requireValue(), QList<RestaurantModel>{created});
    }

    void createThroughTheCurrentRestaurant()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(existing, m_restaurants->createRestaurant(QStringLiteral("Existing")));
        auto container = makeContainer(PAuthState::authenticated);
        auto subscription = container->listen(restaurantNotifierProvider, [](const auto &) {});
        RESTAURANT_AWAIT(before, container->future(restaurantNotifierProvider));
        QCOMPARE(before, std::optional<RestaurantModel>(existing));

        RESTAURANT_AWAIT(created, container->notifier(restaurantNotifierProvider).create(QStringLiteral("Second home")));
        QCOMPARE(created.name(), QStringLiteral("Second home"));
        QCOMPARE(container->read(restaurantNotifierProvider).value(), std::optional<std::optional<RestaurantModel>>(created));
        QCOMPARE(container->read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{existing, created}));
        QCOMPARE(container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(created.id()));
        QVERIFY(m_log.contains(Level::Debug, QStringLiteral("RestaurantNotifier.create: name=Second home")));
        QVERIFY(m_log.contains(Level::Debug, QStringLiteral("RestaurantNotifier.create: done id=") + created.id()));
        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(created.id()));
    }

    void failedCreateIsReportedAndRethrown()
    {
        RESTAURANT_AWAIT_DONE(m_supabase->auth().signOut());
        auto container = makeContainer(PAuthState::authenticated);
        const auto settled = PTaskSettle::settle(container->notifier(restaurantNotifierProvider).create(QStringLiteral("X")));
        const auto *failure = PErrors::as<PGeneralException>(settled.error);
        QVERIFY2(failure, describe(settled.error).constData());
        QCOMPARE(failure->message(), QStringLiteral("Not authenticated"));
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("RestaurantNotifier.create failed")), 1);
        for (const ParlivoLogger::Entry &entry : std::as_const(m_log.entries)) {
            if (entry.message == QStringLiteral("RestaurantNotifier.create failed"))
                QCOMPARE(entry.errorText, PErrors::text(settled.error));
        }
    }

private:
    static ProviderContainerOptions quickRetry()
    {
        ProviderContainerOptions options;
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        return options;
    }

    std::unique_ptr<ProviderContainer> makeContainer(PAuthState state)
    {
        return std::make_unique<ProviderContainer>(baseOverrides(m_log.logger, m_supabase, m_prefs, state), quickRetry());
    }

    QString signInNewOwner()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("chain"));
        if (m_server->createOwner(email, QStringLiteral("secret-123")).isEmpty())
            return {};
        const auto signedIn =
            PTaskSettle::settle(m_supabase->auth().signInWithPassword(email, QStringLiteral("secret-123")));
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
    LogCapture m_log;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<PRestaurantRepository> m_restaurants;
    std::unique_ptr<PSettingsRepository> m_settings;
    QString m_foreignId;
};

QTEST_GUILESS_MAIN(TestRestaurantProviders)
#include "test_restaurant_providers.moc"
