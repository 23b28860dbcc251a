/*
 * Runs the tables notifier against an in-process fake backend with real repositories; most tests
 * sign in a fresh owner first. A subclass injected through an override counts every build and can
 * make builds throw. That lets tests tell a local append (build count unchanged) from a reload
 * (count grows). Checks look at three places: the provider's list through currentLabels, the
 * backend's rows and request counts through the fake, and the captured error log. Backend and
 * repositories live for the whole case, while each test builds its own container.
 */
#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/qr_codes/domain/tables_unavailable_exception.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "platform/backend/auth_client.h"

#include "app/features/qr_codes/qr_codes_test_support.h"
#include "support/test_backend.h"
#include "support/test_main.h"

#include <QTest>

#include <atomic>

using namespace PQrTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Level = ParlivoLogger::Level;

namespace {

// The tables notifier, counting its builds and failing them (a failure that is not retried) while
// `failing` is set.
class ObservedTablesNotifier : public QRCodeNotifier
{
public:
    // The counters are shared with the test, so it can read them after the container has taken
    // ownership of the notifier and rebuilt it.
    ObservedTablesNotifier(std::shared_ptr<std::atomic_int> builds, std::shared_ptr<std::atomic_bool> failing)
        : m_builds(std::move(builds))
        , m_failing(std::move(failing))
    {
    }
    // The build is counted before failing is checked, so failed builds count too. Otherwise the
    // base load is started and awaited, and its list is returned unchanged.
    QCoro::Task<QList<TableModel>> build() override
    {
        ++*m_builds;
        if (m_failing->load())
            throw PStateError(u"tables unavailable"_s);
        auto loading = QRCodeNotifier::build();
        co_return co_await std::move(loading);
    }

private:
    std::shared_ptr<std::atomic_int> m_builds;
    std::shared_ptr<std::atomic_bool> m_failing;
};

} // namespace

// The tables of the current restaurant against the fake backend: loading, adding, bulk adding,
// renaming and removing land in the backend, and results that arrive after the owner switched
// restaurants (or after the list was rebuilt) never land in the wrong list.
class TestQrCodeNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Built once for the case. The repositories let tests seed and inspect rows directly, without
    // going through the notifier.
    void initTestCase()
    {
        m_backend.emplace(m_log.logger);
        m_supabase = m_backend->supabase();
        m_prefs = makePrefs(m_log.logger);
        m_restaurants = std::make_unique<PRestaurantRepository>(m_supabase, m_log.logger);
        m_tables = std::make_unique<PQRCodeRepository>(m_supabase, m_log.logger);
    }

    // Each test starts with empty backend data, no log entries and a build count of 0. Clearing
    // failing stops an earlier test from breaking the next load.
    void init()
    {
        m_backend->reset();
        m_log.clear();
        m_builds->store(0);
        m_failing->store(false);
    }

    void cleanup()
    {
        m_subscription.reset();
        m_container.reset();
    }

    // Holders of the data source are released before signing out and destroying the backend.
    void cleanupTestCase()
    {
        cleanup();
        m_restaurants.reset();
        m_tables.reset();
        m_supabase.reset();
        m_backend->signOut();
        m_backend.reset();
    }

    void providerDefaults()
    {
        // Same contract as the design provider: the container's retry schedule, not auto-disposed.
        QVERIFY(qrCodeNotifierProvider.retry().usesContainerDefault());
        QVERIFY(!qrCodeNotifierProvider.isAutoDispose());
    }

    void loadsTheCurrentRestaurantsTablesOldestFirst()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        // Rows are made through the repository before the container exists, so the first build
        // must read them back.
        QR_AWAIT(first, m_tables->createTable(restaurantId, u"Window"_s));
        QR_AWAIT(second, m_tables->createTable(restaurantId, u"Table 2"_s));
        makeContainer();
        QR_AWAIT(tables, m_container->future(qrCodeNotifierProvider));
        // Window was created first and comes first, after a single build.
        QCOMPARE(tables, (QList<TableModel>{first, second}));
        QCOMPARE(m_builds->load(), 1);
    }

    // With no list to append to, the new rows are read back with the rest instead of standing alone.
    void addingAfterAFailedLoadReloadsTheList()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Harbour"_s);
        QR_AWAIT_DONE(m_tables->createBulkTables(restaurantId, 2, u"Table"_s));
        // Set before the container is built, so the first build throws and the provider lands in
        // error.
        m_failing->store(true);
        makeContainer();
        QTRY_VERIFY(m_container->read(qrCodeNotifierProvider).hasError());
        // The restaurant provider still resolves, which tells the add where to write.
        QR_AWAIT(current, m_container->future(restaurantNotifierProvider));
        QVERIFY(current && current->id() == restaurantId);
        m_failing->store(false);
        QR_AWAIT_DONE(m_container->notifier(qrCodeNotifierProvider).addTable(u"Patio"_s));
        QTRY_COMPARE(currentLabels(), (QStringList{u"Table 1"_s, u"Table 2"_s, u"Patio"_s}));
        // Bulk labels continue the existing numbering: with Table 1 and Table 2 present, one more
        // becomes Table 3.
        QR_AWAIT_DONE(m_container->notifier(qrCodeNotifierProvider).addBulkTables(1, u"Table"_s));
        QTRY_COMPARE(currentLabels(), (QStringList{u"Table 1"_s, u"Table 2"_s, u"Patio"_s, u"Table 3"_s}));
    }

    void withoutARestaurantEveryWriteFailsAndNothingIsSent()
    {
        QVERIFY(signInNewOwner());
        makeContainer();
        // This owner has no restaurant, so the load yields an empty list rather than an error.
        QR_AWAIT(tables, m_container->future(qrCodeNotifierProvider));
        QVERIFY(tables.isEmpty());
        QRCodeNotifier &notifier = m_container->notifier(qrCodeNotifierProvider);
        // Each write rejects with PTablesUnavailableException.
        expectUnavailable(notifier.addTable(u"Table 1"_s));
        expectUnavailable(notifier.addBulkTables(3, u"Table"_s));
        expectUnavailable(notifier.renameTable(u"t"_s, u"Patio"_s));
        expectUnavailable(notifier.removeTable(u"t"_s));
        // A blank name is no rename at all.
        QR_AWAIT_DONE(notifier.renameTable(u"t"_s, u"  "_s));
        // The list is still the empty value, not an error state.
        QCOMPARE(m_container->read(qrCodeNotifierProvider).requireValue(), QList<TableModel>());
        // Nothing was sent, and nothing reported: this is not a failure of the application.
        QCOMPARE(tableWrites(), 0);
        QCOMPARE(errorCount(), 0);
    }

    void addAndBulkAddLandInTheBackend()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeNotifierProvider));
        QVERIFY(loaded.isEmpty());
        QRCodeNotifier &notifier = m_container->notifier(qrCodeNotifierProvider);
        // Awaited one at a time, so the list keeps their order.
        for (const QString &label : {u"Table 1"_s, u"Table 2"_s, u"Table 3"_s})
            QR_AWAIT_DONE(notifier.addTable(label));
        QCOMPARE(currentLabels(), (QStringList{u"Table 1"_s, u"Table 2"_s, u"Table 3"_s}));

        // Three with prefix Table after Table 1 to 3 become Table 4, 5 and 6.
        QR_AWAIT_DONE(notifier.addBulkTables(3, u"Table"_s));
        const QStringList expected{u"Table 1"_s, u"Table 2"_s, u"Table 3"_s, u"Table 4"_s, u"Table 5"_s, u"Table 6"_s};
        QCOMPARE(currentLabels(), expected);
        QCOMPARE(databaseLabels(restaurantId), expected);
        // The list in memory is exactly the backend's.
        QR_AWAIT(stored, m_tables->getTables(restaurantId));
        QCOMPARE(m_container->read(qrCodeNotifierProvider).requireValue(), stored);
        // Appended locally: no reload. Three single rows and one call for the three more.
        QCOMPARE(m_builds->load(), 1);
        // Three single-row POSTs plus one bulk RPC call.
        QCOMPARE(fake().requestCount("POST", u"/rest/v1/restaurant_tables"_s), 3);
        QCOMPARE(fake().requestCount("POST", bulkPath), 1);
        const QJsonObject bulk = fake().lastRequest("POST", bulkPath).json().object();
        // The bulk payload carries the restaurant id and the finished labels, so numbering is
        // worked out before the call.
        QCOMPARE(bulk.value(u"p_restaurant_id"_s).toString(), restaurantId);
        QCOMPARE(bulk.value(u"p_labels"_s).toArray(), (QJsonArray{u"Table 4"_s, u"Table 5"_s, u"Table 6"_s}));
        QCOMPARE(errorCount(), 0);
    }

    void renameAndRemoveLandInTheBackend()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        QR_AWAIT(one, m_tables->createTable(restaurantId, u"Table 1"_s));
        QR_AWAIT(two, m_tables->createTable(restaurantId, u"Table 2"_s));
        QR_AWAIT(three, m_tables->createTable(restaurantId, u"Table 3"_s));
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeNotifierProvider));
        QCOMPARE(loaded.size(), 3);
        QRCodeNotifier &notifier = m_container->notifier(qrCodeNotifierProvider);

        // The name is trimmed: "  Patio  " is stored as Patio, in place at index 1.
        QR_AWAIT_DONE(notifier.renameTable(two.id(), u"  Patio  "_s));
        QCOMPARE(currentLabels(), (QStringList{u"Table 1"_s, u"Patio"_s, u"Table 3"_s}));
        QCOMPARE(databaseLabels(restaurantId), (QStringList{u"Table 1"_s, u"Patio"_s, u"Table 3"_s}));
        const TableModel renamed = m_container->read(qrCodeNotifierProvider).requireValue().at(1);
        QCOMPARE(renamed.id(), two.id());
        // A rename keeps the row's id and QR token.
        QCOMPARE(renamed.qrCodeToken(), two.qrCodeToken());

        // Blank: nothing is sent.
        const int renames = fake().requestCount("PATCH", u"/rest/v1/restaurant_tables"_s);
        // Spaces and a tab count as blank.
        QR_AWAIT_DONE(notifier.renameTable(one.id(), u" \t "_s));
        QCOMPARE(fake().requestCount("PATCH", u"/rest/v1/restaurant_tables"_s), renames);
        QCOMPARE(databaseLabels(restaurantId), (QStringList{u"Table 1"_s, u"Patio"_s, u"Table 3"_s}));

        QR_AWAIT_DONE(notifier.removeTable(three.id()));
        QCOMPARE(currentLabels(), (QStringList{u"Table 1"_s, u"Patio"_s}));
        QCOMPARE(databaseLabels(restaurantId), (QStringList{u"Table 1"_s, u"Patio"_s}));

        // A table already gone from the backend still leaves the list.
        QR_AWAIT_DONE(m_tables->deleteTable(one.id()));
        QR_AWAIT_DONE(notifier.removeTable(one.id()));
        QCOMPARE(currentLabels(), QStringList{u"Patio"_s});
        QCOMPARE(databaseLabels(restaurantId), QStringList{u"Patio"_s});
        // No step reloaded; every change was applied to the list in memory.
        QCOMPARE(m_builds->load(), 1);
        QCOMPARE(errorCount(), 0);
    }

    void restaurantSwitchDuringAnAddNeverLandsInTheOtherList()
    {
        QVERIFY(signInNewOwner());
        const QString first = createRestaurant(u"First"_s);
        const QString second = createRestaurant(u"Second"_s);
        QR_AWAIT(secondsTable, m_tables->createTable(second, u"Bar"_s));
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeNotifierProvider));
        // The first restaurant created is the one shown after load.
        QCOMPARE(currentRestaurantId(), first);
        QVERIFY(loaded.isEmpty());
        QRCodeNotifier &notifier = m_container->notifier(qrCodeNotifierProvider);

        // The add is on its way to the backend when the owner switches to the second restaurant.
        QCoro::Task<void> adding = notifier.addTable(u"Late"_s);
        // Started before the add is awaited, so the switch overlaps the add.
        QCoro::Task<void> switching = m_container->notifier(selectedRestaurantIdProvider).select(second);
        QR_AWAIT_DONE(std::move(adding));
        QR_AWAIT_DONE(std::move(switching));
        QTRY_COMPARE(currentRestaurantId(), second);
        QTRY_VERIFY(!m_container->read(qrCodeNotifierProvider).isLoading());
        // The second restaurant's list holds only Bar.
        QCOMPARE(m_container->read(qrCodeNotifierProvider).requireValue(), QList<TableModel>{secondsTable});
        QTest::qWait(100); // a fixed wait: the late add lands in no list in it
        QCOMPARE(currentLabels(), QStringList{u"Bar"_s});
        // The table was created where the owner asked.
        QCOMPARE(databaseLabels(first), QStringList{u"Late"_s});
        QCOMPARE(databaseLabels(second), QStringList{u"Bar"_s});

        // A bulk add for the first restaurant while the second is shown leaves the second's list alone.
        const int builds = m_builds->load();
        QR_AWAIT_DONE(notifier.addBulkTablesForRestaurant(first, 2, u"Table"_s));
        QCOMPARE(currentLabels(), QStringList{u"Bar"_s});
        QCOMPARE(m_builds->load(), builds);
        // The first restaurant gets Table 1 and Table 2 even though it already holds Late.
        QCOMPARE(databaseLabels(first), (QStringList{u"Late"_s, u"Table 1"_s, u"Table 2"_s}));

        // Back to the first restaurant: everything is there, once.
        QR_AWAIT_DONE(m_container->notifier(selectedRestaurantIdProvider).select(first));
        QTRY_COMPARE(currentRestaurantId(), first);
        // The late add and the bulk rows each appear once, read back by the rebuild.
        QTRY_COMPARE(currentLabels(), (QStringList{u"Late"_s, u"Table 1"_s, u"Table 2"_s}));
        QCOMPARE(errorCount(), 0);
    }

    void rebuildDuringAnAddReloadsInsteadOfAppending()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeNotifierProvider));
        QVERIFY(loaded.isEmpty());
        QRCodeNotifier &notifier = m_container->notifier(qrCodeNotifierProvider);

        QCoro::Task<void> adding = notifier.addTable(u"Terrace"_s);
        m_container->invalidate(qrCodeNotifierProvider); // "Try Again" while the add runs
        QR_AWAIT_DONE(std::move(adding));
        QTRY_VERIFY(!m_container->read(qrCodeNotifierProvider).isLoading());
        QTRY_COMPARE(currentLabels(), QStringList{u"Terrace"_s});
        QTest::qWait(100); // a fixed wait: the add appends nothing in it
        QCOMPARE(currentLabels(), QStringList{u"Terrace"_s});
        // The backend holds the table once.
        QCOMPARE(databaseLabels(restaurantId), QStringList{u"Terrace"_s});
        // The add's own result was not appended (the table would show twice): a reload brought it.
        QVERIFY(m_builds->load() >= 2);
    }

    void renamedRowOfAnotherRestaurantReloadsTheList()
    {
        QVERIFY(signInNewOwner());
        const QString first = createRestaurant(u"First"_s);
        const QString second = createRestaurant(u"Second"_s);
        QR_AWAIT(mine, m_tables->createTable(first, u"Table 1"_s));
        // Same label in both restaurants, so only the ids tell them apart.
        QR_AWAIT(elsewhere, m_tables->createTable(second, u"Table 1"_s));
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeNotifierProvider));
        QCOMPARE(loaded, QList<TableModel>{mine});
        const int builds = m_builds->load();

        // The renamed row belongs to the second restaurant and is not in the shown list, so the
        // notifier rebuilds instead of editing in place.
        QR_AWAIT_DONE(m_container->notifier(qrCodeNotifierProvider).renameTable(elsewhere.id(), u"Moved"_s));
        QTRY_COMPARE(m_builds->load(), builds + 1);
        QTRY_VERIFY(!m_container->read(qrCodeNotifierProvider).isLoading());
        // After the reload the list is unchanged: only the first restaurant's table.
        QCOMPARE(m_container->read(qrCodeNotifierProvider).requireValue(), QList<TableModel>{mine});
        QCOMPARE(databaseLabels(second), QStringList{u"Moved"_s});
    }

    void failuresAreReportedOnceAndRethrown()
    {
        QVERIFY(signInNewOwner());
        // Created by one owner; the second sign-in makes it another owner's restaurant for the
        // container.
        const QString foreign = createRestaurant(u"Someone else's"_s);
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        QR_AWAIT(table, m_tables->createTable(restaurantId, u"Table 1"_s));
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeNotifierProvider));
        QRCodeNotifier &notifier = m_container->notifier(qrCodeNotifierProvider);

        // No row has this id; the rename rethrows the backend's error, expected with code
        // PGRST116.
        const auto rename = PTestWait::settle(notifier.renameTable(u"00000000-0000-4000-8000-000000000000"_s, u"Ghost"_s));
        const auto *missing = PErrors::as<PPostgrestException>(rename.error);
        QVERIFY2(missing, describe(rename.error).constData());
        QCOMPARE(missing->code(), u"PGRST116"_s);
        QCOMPARE(m_log.count(Level::Error, u"QRCodeNotifier.renameTable failed"_s), 1);

        // A bulk add into another owner's restaurant is rejected by the backend.
        const auto bulk = PTestWait::settle(notifier.addBulkTablesForRestaurant(foreign, 2, u"Table"_s));
        QVERIFY2(PErrors::as<PPostgrestException>(bulk.error), describe(bulk.error).constData());
        QCOMPARE(m_log.count(Level::Error, u"QRCodeNotifier.addBulkTables failed"_s), 1);

        // The restaurant disappears from the backend while it is still shown: the add fails.
        QR_AWAIT_DONE(m_restaurants->deleteRestaurant(restaurantId));
        const auto add = PTestWait::settle(notifier.addTable(u"Table 2"_s));
        QVERIFY2(PErrors::as<PPostgrestException>(add.error), describe(add.error).constData());
        QCOMPARE(m_log.count(Level::Error, u"QRCodeNotifier.addTable failed"_s), 1);
        // The logged error text equals the text of the rethrown error.
        for (const ParlivoLogger::Entry &entry : std::as_const(m_log.entries)) {
            if (entry.message == u"QRCodeNotifier.addTable failed"_s)
                QCOMPARE(entry.errorText, PErrors::text(add.error));
        }

        // The list is as it was, and no reload was asked for.
        QCOMPARE(m_container->read(qrCodeNotifierProvider).requireValue(), QList<TableModel>{table});
        // Still one build: failures do not trigger reloads.
        QCOMPARE(m_builds->load(), 1);
    }

private:
    void makeContainer()
    {
        ProviderContainerOptions options;
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        // The lambda copies the shared pointers, so every notifier the container builds bumps the
        // same counters the test reads.
        std::vector<ProviderOverride> overrides = baseOverrides(m_log.logger, m_supabase, m_prefs);
        overrides.push_back(qrCodeNotifierProvider.overrideWith(
            [builds = m_builds, failing = m_failing] { return std::make_unique<ObservedTablesNotifier>(builds, failing); }));
        m_container = std::make_unique<ProviderContainer>(std::move(overrides), options);
        // Watched, as the QR page does, so that changes rebuild it at once.
        m_subscription = std::make_unique<ProviderSubscription>(
            m_container->listen(qrCodeNotifierProvider, [](const AsyncValue<QList<TableModel>> &) {}));
    }

    // describe puts the actual error in the failure message when the type does not match.
    template<typename T>
    void expectUnavailable(QCoro::Task<T> task)
    {
        const auto settled = PTestWait::settle(std::move(task));
        QVERIFY2(PErrors::as<PTablesUnavailableException>(settled.error), describe(settled.error).constData());
    }

    // Passes when sign-in returns a non-empty value.
    bool signInNewOwner() { return !m_backend->signInNewOwner(u"tables"_s).isEmpty(); }

    PFakeBackend &fake() { return m_backend->fake(); }

    // Writes of tables the backend received: single rows, bulk calls, renames and deletions.
    int tableWrites()
    {
        return fake().requestCount("POST", u"/rest/v1/restaurant_tables"_s) + fake().requestCount("POST", bulkPath)
               + fake().requestCount("PATCH", u"/rest/v1/restaurant_tables"_s)
               + fake().requestCount("DELETE", u"/rest/v1/restaurant_tables"_s);
    }

    QString createRestaurant(const QString &name)
    {
        const auto created = PTestWait::settle(m_restaurants->createRestaurant(name));
        // An empty id on failure, so later steps fail their checks instead of the test throwing.
        return created.error ? QString() : created.value->id();
    }

    // Empty while the restaurant provider has no value or holds no restaurant.
    QString currentRestaurantId() const
    {
        const auto current = m_container->read(restaurantNotifierProvider);
        if (!current.hasValue() || !*current.value())
            return {};
        return (**current.value()).id();
    }

    QStringList currentLabels() const
    {
        const auto state = m_container->read(qrCodeNotifierProvider);
        // The marker stands in while loading or on error, so QTRY keeps waiting and a final
        // mismatch shows plainly.
        return state.hasValue() ? labelsOf(*state.value()) : QStringList{u"<no list>"_s};
    }

    // The labels of the restaurant's tables as the backend holds them, oldest first.
    QStringList databaseLabels(const QString &restaurantId)
    {
        QStringList labels;
        for (const QJsonObject &row : fake().rows(u"restaurant_tables"_s, u"restaurant_id"_s, restaurantId))
            labels.append(row.value(u"label"_s).toString());
        return labels;
    }

    int errorCount() const
    {
        // Counts Error entries of any message.
        int n = 0;
        for (const ParlivoLogger::Entry &entry : m_log.entries)
            n += entry.level == Level::Error ? 1 : 0;
        return n;
    }

    // Bulk RPC path, used both for request counts and for reading the last bulk payload.
    const QString bulkPath = u"/rest/v1/rpc/create_restaurant_tables_bulk"_s;
    // Declared before the backend, so it is built first and outlives the backend that logs into
    // it.
    LogCapture m_log;
    // Optional so initTestCase can build it from the logger and cleanupTestCase can destroy it
    // after signing out.
    std::optional<PTestBackend> m_backend;
    std::shared_ptr<std::atomic_int> m_builds = std::make_shared<std::atomic_int>(0);
    std::shared_ptr<std::atomic_bool> m_failing = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<PRestaurantRepository> m_restaurants;
    std::unique_ptr<PQRCodeRepository> m_tables;
    std::unique_ptr<ProviderSubscription> m_subscription;
    std::unique_ptr<ProviderContainer> m_container;
};

P_TEST_GUILESS_MAIN(TestQrCodeNotifier)
#include "test_qr_code_notifier.moc"
