/*
 * Exercises the design notifier against a scripted DesignBackend whose per-request hooks
 * (shapeLoad, shapeUpsert, shapeDelete) can delay, hold or fail a reply. Each test first sets up
 * backend rows or the shared current restaurant, then builds a container whose overrides read that
 * shared optional. This lets switchTo simulate a restaurant switch by changing the optional and
 * invalidating the restaurant provider. Results are read back through current() and
 * stateRestaurant(). The backend's recorded requests and its upsert, delete and load counters show
 * which calls ran and in what order.
 */
#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/domain/qr_code_template.h"

#include "app/features/qr_codes/qr_design_test_backend.h"
#include "support/test_main.h"

#include <QTest>

using namespace PQrTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Level = ParlivoLogger::Level;

namespace {

// Every design built here comes from the dots-bistro template with only the name replaced, so
// tests tell saved designs apart by name while the template id stays dots-bistro.
PQrCodeDesign named(const QString &name)
{
    return PQrCodeTemplate::byId(u"dots-bistro"_s)->toDesign().copyWith({.name = name});
}

// Keeps the order the state holds; tests compare against it, e.g. Second before First after two
// saves.
QStringList namesOf(const PQrCodeDesignState &state)
{
    QStringList names;
    for (const PQrCodeDesignRecord &record : state.records)
        names.append(record.name());
    return names;
}

} // namespace

// The saved designs of the current restaurant on a scripted backend: what a load publishes, and
// how saves and deletes queue, fence overlapping loads and keep one restaurant's designs out of
// another's state.
class TestQrCodeDesignNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test, so counters and captured errors never carry over. The current
    // restaurant is reset to r-a. The container is not built here, so a test can shape the backend
    // or the restaurant before the first load.
    void init()
    {
        m_backend = std::make_unique<DesignBackend>();
        m_current = std::make_shared<std::optional<RestaurantModel>>(restaurant(u"r-a"_s, u"Aurora"_s));
        m_log = std::make_unique<LogCapture>();
    }

    // The subscription goes before the container it listens to, and the container before the
    // backend whose overrides it holds.
    void cleanup()
    {
        m_subscription.reset();
        m_container.reset();
        m_backend.reset();
    }

    void providerDefaults()
    {
        // The provider takes the container's retry schedule (1 ms in makeContainer) and is not
        // auto-disposed.
        QVERIFY(qrCodeDesignNotifierProvider.retry().usesContainerDefault());
        QVERIFY(!qrCodeDesignNotifierProvider.isAutoDispose());
    }

    void theLoadedActiveDesignIsTheFirstDefaultOrClassicSafe()
    {
        // Old is not default. Main is default and carries a stored design JSON. r-b gets only a
        // non-default design, used after the switch.
        m_backend->add(u"r-a"_s, u"Old"_s, false);
        m_backend->add(u"r-a"_s, u"Main"_s, true, named(u"Main"_s).toJson(false));
        m_backend->add(u"r-b"_s, u"Plain"_s, false);
        makeContainer();
        QR_AWAIT(a, m_container->future(qrCodeDesignNotifierProvider));
        QCOMPARE(namesOf(a), (QStringList{u"Main"_s, u"Old"_s}));
        // The active design is Main's stored design from dots-bistro, not the classic-safe
        // fallback.
        QCOMPARE(a.activeDesign.templateId(), u"dots-bistro"_s);
        QCOMPARE(a.restaurantId, std::optional<QString>(u"r-a"_s));

        switchTo(restaurant(u"r-b"_s, u"Bistro"_s));
        QTRY_COMPARE(stateRestaurant(), std::optional<QString>(u"r-b"_s));
        // r-b has a design but none marked default, so the active design falls back to
        // classic-safe.
        QCOMPARE(current().activeDesign, PQrCodeTemplate::classicSafe().toDesign());

        switchTo(std::nullopt);
        // The wait needs a settled value, because stateRestaurant reports a placeholder while
        // loading and would never equal nullopt then.
        QTRY_VERIFY(m_container->read(qrCodeDesignNotifierProvider).hasValue()
                    && !m_container->read(qrCodeDesignNotifierProvider).isLoading() && !stateRestaurant());
        QCOMPARE(current(), PQrCodeDesignState::builtInDefault());
    }

    void savesQueueAndTheLastSavedDesignIsActive()
    {
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeDesignNotifierProvider));
        QVERIFY(loaded.records.isEmpty());
        PQrCodeDesignNotifier &notifier = m_container->notifier(qrCodeDesignNotifierProvider);

        // Each upsert reply is delayed 50 ms, so both saves are still pending when counted.
        m_backend->shapeUpsert = [](PScriptedReply &reply) { reply.headerDelayMs = 50; };
        auto first = notifier.saveDesign(named(u"First"_s));
        auto second = notifier.saveDesign(named(u"Second"_s));
        QCOMPARE(notifier.pendingMutations(), 2);
        QR_AWAIT(firstRecord, std::move(first));
        QR_AWAIT(secondRecord, std::move(second));
        QVERIFY(firstRecord && secondRecord);
        QCOMPARE(notifier.pendingMutations(), 0);

        // One after the other: upsert, reload, upsert, reload.
        QStringList calls;
        // Keeps the last path segment of each request. That gives the initial load, then an upsert
        // and a reload per save: five calls in all.
        for (const PRecordedRequest &request : m_backend->server.requests())
            calls.append(request.path.section(u'/', -1));
        QCOMPARE(calls, (QStringList{u"restaurant_qr_designs"_s, u"upsert_restaurant_qr_design"_s,
                                     u"restaurant_qr_designs"_s, u"upsert_restaurant_qr_design"_s,
                                     u"restaurant_qr_designs"_s}));
        // The newest save is listed first and is the active design.
        QCOMPARE(namesOf(current()), (QStringList{u"Second"_s, u"First"_s}));
        QCOMPARE(current().activeDesign, secondRecord->design());
    }

    void withoutARestaurantASaveSendsNothing()
    {
        *m_current = std::nullopt;
        // The restaurant is cleared before the container exists, so even the first build sees
        // none.
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeDesignNotifierProvider));
        QCOMPARE(loaded, PQrCodeDesignState::builtInDefault());
        // The save resolves to an empty result rather than failing, and the delete simply
        // completes.
        QR_AWAIT(none, m_container->notifier(qrCodeDesignNotifierProvider).saveDesign(named(u"Early"_s)));
        QVERIFY(!none);
        QR_AWAIT_DONE(m_container->notifier(qrCodeDesignNotifierProvider).deleteDesign(u"d"_s));
        // The sum also covers loads, proving not even the initial read went to the backend.
        QCOMPARE(m_backend->upserts + m_backend->deletes + m_backend->loads, 0);
    }

    // A load that runs while a save fences the restaurant never publishes its older list.
    void aLoadOverlappingASaveDoesNotPublish()
    {
        m_backend->add(u"r-a"_s, u"Old"_s, true);
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeDesignNotifierProvider));
        // The next load is held open; the invalidate starts it, making it request 2 after the
        // initial load.
        m_backend->shapeLoad = [](PScriptedReply &reply) { reply.holdUntilReleased = true; };
        m_container->invalidate(qrCodeDesignNotifierProvider);
        QVERIFY(m_backend->server.waitForRequests(2));
        // The hook is cleared, so the save's own reload answers normally, while the upsert gets a
        // 30 ms delay.
        m_backend->shapeLoad = {};
        m_backend->shapeUpsert = [](PScriptedReply &reply) { reply.headerDelayMs = 30; };
        auto saving = m_container->notifier(qrCodeDesignNotifierProvider).saveDesign(named(u"New"_s));
        // Request 3 is the upsert, sent while the held load is still open.
        QVERIFY(m_backend->server.waitForRequests(3));
        m_backend->server.releaseHeld(); // the stale load answers now, with the list before the save
        QR_AWAIT(record, std::move(saving));
        QVERIFY(record);
        QTRY_COMPARE(namesOf(current()), (QStringList{u"New"_s, u"Old"_s}));
        QTest::qWait(50); // a fixed wait: the stale load publishes nothing in it
        QCOMPARE(namesOf(current()), (QStringList{u"New"_s, u"Old"_s}));
        QCOMPARE(current().activeDesign.name(), u"New"_s);
    }

    void aSaveAcrossARestaurantSwitchPublishesNothingAndReloadsOnReturn()
    {
        // Only r-b has a design, so r-a starts empty.
        m_backend->add(u"r-b"_s, u"B design"_s, true);
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeDesignNotifierProvider));
        // The upsert is held, so the save is still in flight across both switches.
        m_backend->shapeUpsert = [](PScriptedReply &reply) { reply.holdUntilReleased = true; };
        auto saving = m_container->notifier(qrCodeDesignNotifierProvider).saveDesign(named(u"For A"_s));
        // Two requests: the initial load and the held upsert.
        QVERIFY(m_backend->server.waitForRequests(2));

        switchTo(restaurant(u"r-b"_s, u"Bistro"_s));
        QTRY_COMPARE(stateRestaurant(), std::optional<QString>(u"r-b"_s));
        switchTo(restaurant(u"r-a"_s, u"Aurora"_s));
        QTRY_COMPARE(stateRestaurant(), std::optional<QString>(u"r-a"_s));
        // Any load counted from here is the reload that follows the save draining.
        const int loadsBefore = m_backend->loads;
        m_backend->shapeUpsert = {};
        m_backend->server.releaseHeld();
        QR_AWAIT(record, std::move(saving));
        QVERIFY(record);
        // The record belongs to r-a, the restaurant the save started for, even though r-b was
        // shown meanwhile.
        QCOMPARE(record->restaurantId(), u"r-a"_s);
        // The save's own reload is not published; the queue drains and the notifier reads A again.
        QTRY_COMPARE(m_backend->loads, loadsBefore + 1);
        QTRY_COMPARE(namesOf(current()), QStringList{u"For A"_s});
        QCOMPARE(current().restaurantId, std::optional<QString>(u"r-a"_s));
        // r-b still holds only its own design; the save for A never wrote there.
        QCOMPARE(m_backend->designs[u"r-b"_s].size(), 1);
    }

    void aFailedSaveIsReportedOnceAndTheQueueGoesOn()
    {
        m_backend->add(u"r-a"_s, u"Kept"_s, true);
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeDesignNotifierProvider));
        PQrCodeDesignNotifier &notifier = m_container->notifier(qrCodeDesignNotifierProvider);
        // The reply fails when the upsert counter reads 1, so only the first of the two queued
        // saves fails.
        m_backend->shapeUpsert = [this](PScriptedReply &reply) {
            if (m_backend->upserts == 1)
                DesignBackend::fail(reply);
        };
        auto failing = notifier.saveDesign(named(u"Broken"_s));
        auto next = notifier.saveDesign(named(u"Next"_s));
        // settle captures the rejection as an error value instead of throwing into the test.
        const auto failed = PTestWait::settle(std::move(failing));
        QVERIFY(failed.error);
        QCOMPARE(m_log->count(Level::Error, u"PQrCodeDesignNotifier.saveDesign failed"_s), 1);
        QR_AWAIT(record, std::move(next));
        QVERIFY(record);
        // The second save still runs after the failure, and Kept is untouched.
        QTRY_COMPARE(namesOf(current()), (QStringList{u"Next"_s, u"Kept"_s}));
        QCOMPARE(current().activeDesign.name(), u"Next"_s);
    }

    void deletingTheActiveDesignFallsBackToTheDefault()
    {
        // add returns the new design's id, which is used to delete it below.
        const QString old = m_backend->add(u"r-a"_s, u"Old"_s, false);
        makeContainer();
        QR_AWAIT(loaded, m_container->future(qrCodeDesignNotifierProvider));
        PQrCodeDesignNotifier &notifier = m_container->notifier(qrCodeDesignNotifierProvider);
        // Saving makes Active the active design even though Old exists.
        QR_AWAIT(saved, notifier.saveDesign(named(u"Active"_s)));
        QCOMPARE(current().activeDesign.name(), u"Active"_s);

        // Another design goes: the active one stays.
        QR_AWAIT_DONE(notifier.deleteDesign(old));
        QCOMPARE(namesOf(current()), QStringList{u"Active"_s});
        QCOMPARE(current().activeDesign.name(), u"Active"_s);

        // The active one goes: no default is left, so classic-safe.
        QR_AWAIT_DONE(notifier.deleteDesign(saved->id()));
        QVERIFY(current().records.isEmpty());
        QCOMPARE(current().activeDesign, PQrCodeTemplate::classicSafe().toDesign());
        // One backend delete per call.
        QCOMPARE(m_backend->deletes, 2);

        // A delete failing: reported, rethrown, nothing changed.
        m_backend->add(u"r-a"_s, u"Stays"_s, true);
        // Stays was added straight into the backend, so an invalidate is needed for it to show.
        m_container->invalidate(qrCodeDesignNotifierProvider);
        QTRY_COMPARE(namesOf(current()), QStringList{u"Stays"_s});
        // Every delete reply now fails, so the id x need not exist.
        m_backend->shapeDelete = DesignBackend::fail;
        const auto failed = PTestWait::settle(notifier.deleteDesign(u"x"_s));
        QVERIFY(failed.error);
        QCOMPARE(m_log->count(Level::Error, u"PQrCodeDesignNotifier.deleteDesign failed"_s), 1);
    }

private:
    // Retries wait only 1 ms. The overrides bind the backend, the logger and the shared current
    // restaurant. The no-op listener keeps the provider watched so invalidations rebuild it right
    // away.
    void makeContainer()
    {
        ProviderContainerOptions options;
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        m_container = std::make_unique<ProviderContainer>(m_backend->overrides(m_log->logger, m_current), options);
        m_subscription = std::make_unique<ProviderSubscription>(
            m_container->listen(qrCodeDesignNotifierProvider, [](const AsyncValue<PQrCodeDesignState> &) {}));
    }

    // Writing the optional alone goes unseen; invalidating the restaurant provider makes it read
    // the new value.
    void switchTo(std::optional<RestaurantModel> next)
    {
        *m_current = std::move(next);
        m_container->invalidate(restaurantNotifierProvider);
    }

    // Yields an empty state while there is no value, so comparisons fail instead of dereferencing
    // nothing.
    PQrCodeDesignState current() const
    {
        const auto state = m_container->read(qrCodeDesignNotifierProvider);
        return state.hasValue() ? *state.value() : PQrCodeDesignState{};
    }

    // The placeholder while loading keeps QTRY_COMPARE waiting, instead of matching a stale
    // restaurant id or nullopt too early.
    std::optional<QString> stateRestaurant() const
    {
        const auto state = m_container->read(qrCodeDesignNotifierProvider);
        if (!state.hasValue() || state.isLoading())
            return u"<loading>"_s;
        return state.value()->restaurantId;
    }

    std::unique_ptr<DesignBackend> m_backend;
    // Shared with the backend's overrides, so writes through this pointer are what the restaurant
    // provider reads.
    std::shared_ptr<std::optional<RestaurantModel>> m_current;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<ProviderSubscription> m_subscription;
    std::unique_ptr<ProviderContainer> m_container;
};

P_TEST_GUILESS_MAIN(TestQrCodeDesignNotifier)
#include "test_qr_code_design_notifier.moc"
