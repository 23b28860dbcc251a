/*
 * Tests the chain from restaurant list to selected id to current restaurant against an in-process
 * fake backend, with the authentication state forced by the test. m_backend lives for the whole
 * run. Each test opens a fresh container with open, or builds its own with list overrides, and
 * cleanup discards it. Tests set up state through the fake: owners, restaurants, settings rows and
 * intercepts that make restaurant reads fail. They then await provider futures and check provider
 * values together with what the fake stored or recorded, showing which backend writes did or did
 * not happen.
 */
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/restaurant/domain/restaurant_list_notifier.h"
#include "app/features/restaurant/domain/restaurant_notifier.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/data/settings_repository.h"
#include "platform/backend/auth_client.h"
#include "app/features/restaurant/domain/selected_restaurant_id_notifier.h"
#include "platform/errors/exceptions.h"

#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QTest>

using Level = PTestLog::Level;


namespace {

// A list notifier whose load fails or gives a fixed list; its operations are the real ones.
class ScriptedListNotifier : public RestaurantListNotifier
{
public:
    // With nullopt the list's load fails; otherwise it yields exactly this list.
    explicit ScriptedListNotifier(std::optional<QList<RestaurantModel>> list)
        : m_list(std::move(list))
    {
    }
    // Throwing inside the coroutine fails the returned task, and the list provider then holds an
    // error state.
    QCoro::Task<QList<RestaurantModel>> build() override
    {
        if (!m_list)
            throw PGeneralException(QStringLiteral("list load failed"));
        co_return *m_list;
    }

private:
    std::optional<QList<RestaurantModel>> m_list;
};

// Never inserted into the fake, so the id appears in no list and any write that references it is
// rejected.
const QString unknownId = QStringLiteral("00000000-0000-4000-8000-0000000000ff");

} // namespace

// The chain list → selected id → current restaurant against the fake backend, with the
// authentication state set by the test.
class TestRestaurantProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The foreign restaurant belongs to a separate owner created once. Test owners signed in later
    // never see it in their own lists.
    void initTestCase()
    {
        m_backend.emplace(m_log.logger);
        // An id of a restaurant that is not the test owner's.
        const QString other = m_backend->fake().createOwner(PFakeBackend::uniqueEmail(QStringLiteral("other")))
                                  .value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
        m_foreignId = m_backend->fake().insertRestaurant(other, QStringLiteral("Elsewhere")).value(QStringLiteral("id")).toString();
        QVERIFY(!m_foreignId.isEmpty());
    }

    // Clearing the log per test keeps error counts local. Dropping the container after each test
    // means no provider outlives its test.
    void init() { m_log.clear(); }
    void cleanup() { m_app.reset(); }
    // The backend is released last, after every container that used it.
    void cleanupTestCase() { m_backend.reset(); }

    // Every state other than authenticated must give an empty chain.
    void notSignedInGivesAnEmptyChain_data()
    {
        QTest::addColumn<PAuthState>("state");
        QTest::newRow("unauthenticated") << PAuthState::unauthenticated;
        QTest::newRow("loading") << PAuthState::loading;
        QTest::newRow("password recovery") << PAuthState::passwordRecovery;
    }

    // The backend session is signed in and holds a restaurant, while the container's forced state
    // says otherwise.
    void notSignedInGivesAnEmptyChain()
    {
        QFETCH(PAuthState, state);
        // The backend would answer with a restaurant: the empty list proves no request was made.
        QVERIFY(!signInNewOwner().isEmpty());
        const RestaurantModel created = createRestaurant(QStringLiteral("Hidden"));
        Q_UNUSED(created);
        ProviderContainer &container = open(state);
        P_AWAIT(current, container.future(restaurantNotifierProvider));
        QCOMPARE(current, std::nullopt);
        QVERIFY(container.read(restaurantListProvider).requireValue().isEmpty());
        P_AWAIT(selected, container.future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::nullopt);
        // No settings row exists for the user, so the chain wrote no fallback selection.
        QCOMPARE(m_backend->fake().settingsRow(*m_backend->currentUserId()), std::nullopt);
    }

    // A stored selection that is in the list is used as it is.
    void storedSelectionIsKeptWithoutWrite()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel first = createRestaurant(QStringLiteral("First"));
        const RestaurantModel second = createRestaurant(QStringLiteral("Second"));
        const QJsonObject stored = m_backend->fake().writeSettings(userId, {{"selected_restaurant_id", second.id()}});

        ProviderContainer &container = open(PAuthState::authenticated);
        P_AWAIT(current, container.future(restaurantNotifierProvider));
        QVERIFY(current);
        QCOMPARE(current->id(), second.id());
        QCOMPARE(container.read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(second.id()));
        // The list keeps creation order: First, then Second.
        QCOMPARE(container.read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{first, second}));

        QCOMPARE(m_backend->fake().settingsRow(userId), std::optional<QJsonObject>(stored)); // nothing was written
    }

    // The stored id belongs to another owner, so it is not in this owner's list. The selection
    // falls back to the list's first entry and that fallback is written.
    void unknownStoredIdIsReplacedByTheFirstAndWritten()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel first = createRestaurant(QStringLiteral("First"));
        const RestaurantModel second = createRestaurant(QStringLiteral("Second"));
        Q_UNUSED(second);
        const QJsonObject stored = m_backend->fake().writeSettings(userId, {{"selected_restaurant_id", m_foreignId}});
        QCOMPARE(stored.value("selected_restaurant_id").toString(), m_foreignId);

        ProviderContainer &container = open(PAuthState::authenticated);
        P_AWAIT(selected, container.future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::optional<QString>(first.id()));
        P_AWAIT(current, container.future(restaurantNotifierProvider));
        QCOMPARE(current, std::optional<RestaurantModel>(first));
        QCOMPARE(m_backend->storedSelection(), std::optional<QString>(first.id()));
    }

    // With no settings row at all, the same fallback path picks the only restaurant and stores it.
    void noSettingsRowAndOneRestaurantSelectsAndWrites()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel only = createRestaurant(QStringLiteral("Only"));

        ProviderContainer &container = open(PAuthState::authenticated);
        P_AWAIT(current, container.future(restaurantNotifierProvider));
        QCOMPARE(current, std::optional<RestaurantModel>(only));
        QCOMPARE(m_backend->storedSelection(), std::optional<QString>(only.id()));
    }

    // With an empty list there is nothing to fall back to: no current restaurant, no selection,
    // and the stored foreign id is left untouched.
    void emptyListGivesNoRestaurantEvenWithAStoredId()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const QJsonObject stored = m_backend->fake().writeSettings(userId, {{"selected_restaurant_id", m_foreignId}});

        ProviderContainer &container = open(PAuthState::authenticated);
        P_AWAIT(current, container.future(restaurantNotifierProvider));
        QCOMPARE(current, std::nullopt);
        P_AWAIT(selected, container.future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::nullopt);
        QCOMPARE(m_backend->fake().settingsRow(userId), std::optional<QJsonObject>(stored));
    }

    // A pick shows in the provider before its write completes, and the write then stores it.
    void selectShowsAtOnceThenWrites()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel first = createRestaurant(QStringLiteral("First"));
        const RestaurantModel second = createRestaurant(QStringLiteral("Second"));
        ProviderContainer &container = open(PAuthState::authenticated);
        auto subscription = container.listen(restaurantNotifierProvider, [](const auto &) {});
        P_AWAIT(before, container.future(restaurantNotifierProvider));
        QCOMPARE(before, std::optional<RestaurantModel>(first));

        // The task has only been started here; its backend write is still pending.
        QCoro::Task<void> selecting = container.notifier(selectedRestaurantIdProvider).select(second.id());
        // Before any answer from the backend.
        QCOMPARE(container.read(selectedRestaurantIdProvider).value(), std::optional<std::optional<QString>>(second.id()));
        P_AWAIT_DONE(std::move(selecting));
        QCOMPARE(m_backend->storedSelection(), std::optional<QString>(second.id()));
        // The current restaurant rebuilds from the new selection asynchronously, hence QTRY.
        QTRY_COMPARE(container.read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(second));
    }

    // The listener starts the selection's first load, which is still waiting on the backend when
    // the pick is made.
    void selectWhileTheSelectionLoadsWins()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel first = createRestaurant(QStringLiteral("First"));
        const RestaurantModel second = createRestaurant(QStringLiteral("Second"));
        ProviderContainer &container = open(PAuthState::authenticated);
        auto subscription = container.listen(selectedRestaurantIdProvider, [](const auto &) {});
        // The first load is still on its way to the backend when the owner picks.
        QVERIFY(container.read(selectedRestaurantIdProvider).isLoading());
        // The pick completes while the first load may still be running; the checks below require
        // the pick to survive that load finishing.
        P_AWAIT_DONE(container.notifier(selectedRestaurantIdProvider).select(second.id()));
        QTRY_VERIFY(!container.read(selectedRestaurantIdProvider).isLoading());
        QTest::qWait(50); // a fixed wait: the first load does not take the pick back in it
        QCOMPARE(container.read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(second.id()));
        P_AWAIT(current, container.future(restaurantNotifierProvider));
        QCOMPARE(current, std::optional<RestaurantModel>(second));
        QCOMPARE(m_backend->storedSelection(), std::optional<QString>(second.id()));
        Q_UNUSED(first);
    }

    // The container believes it is authenticated but the backend has no user, so the selection
    // builds to nullopt. select then does nothing: no value change and no logged error.
    void selectWithoutUserDoesNothing()
    {
        m_backend->signOut();
        ProviderContainer &container = open(PAuthState::authenticated);
        P_AWAIT(selected, container.future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::nullopt);
        P_AWAIT_DONE(container.notifier(selectedRestaurantIdProvider).select(unknownId));
        QCOMPARE(container.read(selectedRestaurantIdProvider).requireValue(), std::nullopt);
        QVERIFY(!m_log.contains(Level::Error, QStringLiteral("SelectedRestaurantIdNotifier.select failed")));
    }

    // A rejected write leaves the selection on the picked id and logs exactly one error.
    void failedSelectWriteIsLoggedAndTheSelectionStays()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        ProviderContainer &container = open(PAuthState::authenticated);
        P_AWAIT(selected, container.future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::nullopt);
        // No such restaurant: the backend rejects the write.
        P_AWAIT_DONE(container.notifier(selectedRestaurantIdProvider).select(unknownId));
        QCOMPARE(container.read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(unknownId));
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("SelectedRestaurantIdNotifier.select failed")), 1);
    }

    // The list is a single restaurant unknown to the backend, so the fallback write fails. The
    // failure is logged once, and the selection and current restaurant still resolve to it.
    void failedFallbackWriteIsLoggedAndTheResultStays()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        // A list with a restaurant the backend does not know: writing it as the selection fails.
        const RestaurantModel ghost(unknownId, userId, QStringLiteral("Ghost"), std::nullopt, std::nullopt,
                                    PUtcTimestamp::now(), PUtcTimestamp::now());
        // Only the list provider is replaced; selection and current restaurant use their real
        // notifiers over the fake backend.
        PTestContainer app(containerOptions(PAuthState::authenticated,
                                            {restaurantListProvider.overrideWith([ghost] {
                                                return std::make_unique<ScriptedListNotifier>(QList<RestaurantModel>{ghost});
                                            })}),
                           &m_log);
        ProviderContainer &container = app;
        P_AWAIT(selected, container.future(selectedRestaurantIdProvider));
        QCOMPARE(selected, std::optional<QString>(unknownId));
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("SelectedRestaurantIdNotifier.build fallback persist failed")), 1);
        P_AWAIT(current, container.future(restaurantNotifierProvider));
        QCOMPARE(current, std::optional<RestaurantModel>(ghost));
    }

    // Leaving the authenticated state empties the chain, and returning to it reloads the chain
    // from the backend.
    void authenticationChangesRebuildTheChain()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel first = createRestaurant(QStringLiteral("First"));
        ProviderContainer &container = open(PAuthState::authenticated);
        auto subscription = container.listen(restaurantNotifierProvider, [](const auto &) {});
        P_AWAIT(signedIn, container.future(restaurantNotifierProvider));
        QCOMPARE(signedIn, std::optional<RestaurantModel>(first));

        container.notifier(authNotifierProvider).setState(PAuthState::loading);
        QTRY_COMPARE(container.read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(std::optional<RestaurantModel>()));
        QVERIFY(container.read(restaurantListProvider).requireValue().isEmpty());
        QCOMPARE(container.read(selectedRestaurantIdProvider).value(),
                 std::optional<std::optional<QString>>(std::optional<QString>()));

        container.notifier(authNotifierProvider).setState(PAuthState::authenticated);
        QTRY_COMPARE(container.read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(first));
    }

    // Each list operation patches the loaded list rather than reloading it: update replaces in
    // place, create appends and delete removes.
    void mutationsPatchTheListInPlace()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel a = createRestaurant(QStringLiteral("A"));
        const RestaurantModel b = createRestaurant(QStringLiteral("B"));
        const RestaurantModel c = createRestaurant(QStringLiteral("C"));
        ProviderContainer &container = open(PAuthState::authenticated);
        auto subscription = container.listen(restaurantNotifierProvider, [](const auto &) {});
        P_AWAIT(loaded, container.future(restaurantListProvider));
        QCOMPARE(loaded, (QList<RestaurantModel>{a, b, c}));
        RestaurantListNotifier &list = container.notifier(restaurantListProvider);

        P_AWAIT(renamed, list.updateRestaurant(b.id(), QJsonObject{{"name", "B renamed"}}));
        QCOMPARE(renamed.name(), QStringLiteral("B renamed"));
        // The renamed model takes B's position, so the order A, B, C is kept.
        QCOMPARE(container.read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{a, renamed, c}));

        P_AWAIT(d, list.create(QStringLiteral("D")));
        QCOMPARE(container.read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{a, renamed, c, d}));

        // Deleting the current restaurant leaves the selection alone; the current one falls back to
        // the first without a write.
        P_AWAIT_DONE(container.notifier(selectedRestaurantIdProvider).select(c.id()));
        QTRY_COMPARE(container.read(restaurantNotifierProvider).value(), std::optional<std::optional<RestaurantModel>>(c));
        P_AWAIT_DONE(list.delete_(c.id()));
        QCOMPARE(container.read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{a, renamed, d}));
        // The selection still holds the deleted id; deleting does not rewrite it.
        QCOMPARE(container.read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(c.id()));
        // The current restaurant no longer finds the selected id and falls back to the list's
        // first entry.
        QTRY_COMPARE(container.read(restaurantNotifierProvider).value(), std::optional<std::optional<RestaurantModel>>(a));
        // The fake backend's rows match the patched list, so the in-memory patches mirror what was
        // stored.
        QCOMPARE(m_backend->storedRestaurants(), (QList<RestaurantModel>{a, renamed, d}));
    }

    // The list's load fails once; create must still succeed and leave a list holding only the new
    // restaurant.
    void createWhileTheListFailedGivesOnlyTheNewRestaurant()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        PTestContainer app(containerOptions(PAuthState::authenticated,
                                            {restaurantListProvider.overrideWith(
                                                [] { return std::make_unique<ScriptedListNotifier>(std::nullopt); })}),
                           &m_log);
        ProviderContainer &container = app;
        P_AWAIT_FAILURE(failedError, container.future(restaurantListProvider));
        QVERIFY(container.read(restaurantListProvider).hasError());
        // The current restaurant fails with the list.
        P_AWAIT_FAILURE(currentError, container.future(restaurantNotifierProvider));
        // The current restaurant fails with the same error text as the list, so the failure passes
        // through the chain unchanged.
        QCOMPARE(PErrors::text(currentError), PErrors::text(failedError));

        P_AWAIT(created, container.notifier(restaurantListProvider).create(QStringLiteral("Fresh")));
        QCOMPARE(container.read(restaurantListProvider).requireValue(), QList<RestaurantModel>{created});
    }

    // Creating through the current restaurant also appends the new one to the list, selects it and
    // stores that selection.
    void createThroughTheCurrentRestaurant()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel existing = createRestaurant(QStringLiteral("Existing"));
        ProviderContainer &container = open(PAuthState::authenticated);
        auto subscription = container.listen(restaurantNotifierProvider, [](const auto &) {});
        P_AWAIT(before, container.future(restaurantNotifierProvider));
        QCOMPARE(before, std::optional<RestaurantModel>(existing));

        P_AWAIT(created, container.notifier(restaurantNotifierProvider).create(QStringLiteral("Second home")));
        QCOMPARE(created.name(), QStringLiteral("Second home"));
        QCOMPARE(container.read(restaurantNotifierProvider).value(), std::optional<std::optional<RestaurantModel>>(created));
        QCOMPARE(container.read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{existing, created}));
        QCOMPARE(container.read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(created.id()));
        // The restaurants write recorded last by the fake carries the new name.
        QCOMPARE(m_backend->fake().writes(QStringLiteral("restaurants")).last().value("name").toString(), QStringLiteral("Second home"));
        QCOMPARE(m_backend->storedSelection(), std::optional<QString>(created.id()));
    }

    // "Try Again" after the restaurants failed to load: the list, the stored selection (its own
    // retries spent on the failing list, it would keep that failure) and the current restaurant
    // load again.
    void retryLoadsTheRestaurantsAgainAfterAFailure()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel existing = createRestaurant(QStringLiteral("Existing"));
        // Every GET of restaurants answers 503 while this intercept stands.
        m_backend->fake().intercept("GET", QStringLiteral("/rest/v1/restaurants"), [](const PRecordedRequest &) {
            return std::optional(PFakeBackend::restError(503, QStringLiteral("PGRST000"), QStringLiteral("unavailable")));
        });
        ProviderContainer &container = open(PAuthState::authenticated);
        auto current = container.listen(restaurantNotifierProvider, [](const auto &) {});
        auto selection = container.listen(selectedRestaurantIdProvider, [](const auto &) {});
        P_AWAIT_FAILURE(failed, container.future(restaurantNotifierProvider));
        // Wait until the selection's error is final and nothing is loading before removing the
        // intercept. This way any later success comes from retry and not from a retry that was
        // already pending.
        QTRY_VERIFY(container.read(selectedRestaurantIdProvider).hasError()
                    && !container.read(selectedRestaurantIdProvider).isLoading());
        m_backend->fake().clearIntercepts();

        // A single retry on the current restaurant reloads the list and the selection too.
        container.notifier(restaurantNotifierProvider).retry();
        P_AWAIT(loaded, container.future(restaurantNotifierProvider));
        QCOMPARE(loaded, std::optional<RestaurantModel>(existing));
        QCOMPARE(container.read(restaurantListProvider).requireValue(), QList<RestaurantModel>{existing});
        QVERIFY(!container.read(selectedRestaurantIdProvider).hasError());
    }

    // retryIfFailed loads a restaurant that failed again, as retry does, and leaves one that loaded
    // as it is: a page's Try Again asks for it before its own data, which waits for the restaurant.
    void retryIfFailedLoadsOnlyAFailedRestaurantAgain()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        const RestaurantModel existing = createRestaurant(QStringLiteral("Existing"));
        ProviderContainer &container = open(PAuthState::authenticated);
        auto current = container.listen(restaurantNotifierProvider, [](const auto &) {});
        P_AWAIT(first, container.future(restaurantNotifierProvider));
        QCOMPARE(first, std::optional<RestaurantModel>(existing));
        // The baseline count of restaurant reads lets the later checks count only the requests
        // this test causes.
        const int reads = m_backend->fake().requestCount("GET", QStringLiteral("/rest/v1/restaurants"));
        container.notifier(restaurantNotifierProvider).retryIfFailed();
        // On a restaurant that loaded, retryIfFailed starts nothing, so neither provider is
        // loading right after the call.
        QVERIFY(!container.read(restaurantNotifierProvider).isLoading());
        QVERIFY(!container.read(restaurantListProvider).isLoading());

        m_backend->fake().intercept("GET", QStringLiteral("/rest/v1/restaurants"), [](const PRecordedRequest &) {
            return std::optional(PFakeBackend::restError(503, QStringLiteral("PGRST000"), QStringLiteral("unavailable")));
        });
        container.notifier(restaurantNotifierProvider).retry();
        P_AWAIT_FAILURE(failed, container.future(restaurantNotifierProvider));
        m_backend->fake().clearIntercepts();
        // Exactly one more read: the forced retry's single failing request.
        QCOMPARE(m_backend->fake().requestCount("GET", QStringLiteral("/rest/v1/restaurants")), reads + 1);

        container.notifier(restaurantNotifierProvider).retryIfFailed();
        P_AWAIT(loaded, container.future(restaurantNotifierProvider));
        QCOMPARE(loaded, std::optional<RestaurantModel>(existing));
        // retryIfFailed on the failed restaurant issues exactly one further read, reads + 2 in
        // total.
        QCOMPARE(m_backend->fake().requestCount("GET", QStringLiteral("/rest/v1/restaurants")), reads + 2);
    }

    // With no backend user, create fails with the "Not authenticated" general exception. The error
    // is logged once and the same error is rethrown to the caller.
    void failedCreateIsReportedAndRethrown()
    {
        m_backend->signOut();
        ProviderContainer &container = open(PAuthState::authenticated);
        P_AWAIT_FAILURE(error, container.notifier(restaurantNotifierProvider).create(QStringLiteral("X")));
        const auto *failure = PErrors::as<PGeneralException>(error);
        QVERIFY2(failure, PTestWait::describe(error).constData());
        QCOMPARE(failure->message(), QStringLiteral("Not authenticated"));
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("RestaurantNotifier.create failed")), 1);
        // The logged error text must equal the text of the error the caller received.
        for (const ParlivoLogger::Entry &entry : std::as_const(m_log.entries)) {
            if (entry.message == QStringLiteral("RestaurantNotifier.create failed"))
                QCOMPARE(entry.errorText, PErrors::text(error));
        }
    }

private:
    // Combines the shared fake backend's data source, the forced authentication state and any
    // provider overrides.
    PTestContainerOptions containerOptions(PAuthState state, std::vector<ProviderOverride> overrides = {})
    {
        return {.supabase = m_backend->supabase(), .authState = state, .overrides = std::move(overrides)};
    }

    // Replacing m_app destroys the previous container. The returned reference stays valid until
    // the next open or cleanup.
    ProviderContainer &open(PAuthState state)
    {
        m_app = std::make_unique<PTestContainer>(containerOptions(state), &m_log);
        return m_app->get();
    }

    QString signInNewOwner() { return m_backend->signInNewOwner(QStringLiteral("chain")); }

    // A restaurant of the signed-in owner, as the backend stores it.
    RestaurantModel createRestaurant(const QString &name) { return m_backend->addRestaurants({name}).constFirst(); }

    PTestLog m_log;
    // Held in an optional so it can be built in initTestCase with the logger and destroyed
    // explicitly in cleanupTestCase.
    std::optional<PTestBackend> m_backend;
    std::unique_ptr<PTestContainer> m_app;
    QString m_foreignId;
};

P_TEST_GUILESS_MAIN(TestRestaurantProviders)
#include "test_restaurant_providers.moc"
