/*
 * Exercises notifier-backed providers inside a ProviderContainer: a synchronous notifier that
 * watches another provider, asynchronous notifiers whose builds and methods wait on gates, a
 * notifier that keeps itself alive during a method, test-double overrides and family notifiers
 * keyed by an argument. The container constructs the asynchronous notifiers, so they reach test
 * data through the global backend pointer, which init creates and cleanup deletes around each test
 * function. A test drives a coroutine by completing the promise of the gate it waits on. It then
 * checks the state, the listener calls and the mounted, alive and destructor records the notifier
 * left in Backend.
 */
#include "platform/async/async.h"
#include "platform/state/state.h"

#include <QTest>

#include "tests/support/test_wait.h"
#include "support/test_main.h"
#include "tests/platform/state/state_test_fixtures.h"

using namespace std::chrono_literals;

// Synchronous and asynchronous notifiers: state changes, kept instances across rebuilds,
// self-invalidation, mounted checks after waits, overrides with test doubles and families.

namespace {

using PStateTest::Gates;

// Source for ScaledNotifier: it builds to 1, and tests move it with setState to force
// ScaledNotifier to rebuild.
class InputNotifier : public Notifier<int>
{
public:
    int build() override { return 1; }
};
inline const NotifierProvider<InputNotifier> inputProvider{"inputProvider"};

// Counts its builds in a field: the instance survives rebuilds.
class ScaledNotifier : public Notifier<int>
{
public:
    // Runs again on the same instance each time inputProvider changes, so builds counts every run:
    // input 1 gives 10 with builds 1, then setState(2) gives 20 with builds 2.
    int build() override
    {
        ++builds;
        return ref().watch(inputProvider) * 10;
    }
    // Publishes the current state plus value; from the built 10, add(5) makes 15, which a provider
    // watching this one then sees.
    void add(int value) { setState(state() + value); }
    int builds = 0;
};
inline const NotifierProvider<ScaledNotifier> scaledProvider{"scaledProvider"};

// Shared with the notifier instances the container creates.
struct Backend
{
    // Each build and save awaits the next gate; tests complete promises by index in the order the
    // coroutines started waiting: index 0 for the first build, 1 for the build after a reload.
    Gates loads;
    Gates saves;
    // One entry per finished ListNotifier build: whether the Ref it took before waiting was still
    // mounted when its load arrived.
    QList<bool> buildStillCurrent;
    bool savePublished = false;
    // Starts true, so it reads false only when save got past its wait and found its alive token
    // dead.
    bool saveAliveAfterWait = true;
    int heldDestroyed = 0;
    QList<bool> heldMountedAfterWait;
};
// Set by init and cleared by cleanup; the notifiers reach it through this pointer because the
// container constructs them.
Backend *backend = nullptr;

class ListNotifier : public AsyncNotifier<int>
{
public:
    QCoro::Task<int> build() override
    {
        // Taken before the wait so it belongs to this build: after a reload retires the build,
        // ref.mounted() reports false even though the notifier lives on.
        Ref ref = this->ref();
        const int value = co_await backend->loads.next();
        backend->buildStillCurrent << ref.mounted();
        co_return value;
    }

    // Invalidates its own provider; listeners then see a loading value that still carries the
    // previous data until the new build's load completes.
    void reload() { ref().invalidateSelf(); }

    QCoro::Task<void> save(int value)
    {
        // Both are captured before suspending: the token tells whether this object still exists,
        // the Ref whether its build is still current.
        const PAliveToken alive = aliveToken();
        Ref ref = this->ref();
        const int saved = co_await backend->saves.next();
        // Recorded before the early return, so the disposal test can tell that the method really
        // resumed and saw the token dead.
        backend->saveAliveAfterWait = bool(alive);
        if (!alive || !ref.mounted())
            co_return;
        setState(AsyncValue<int>::data(saved + value));
        backend->savePublished = true;
    }

};
inline const AsyncNotifierProvider<ListNotifier> listProvider{"listProvider", Retry::off()};

// Its method holds the notifier and then touches `this` after the wait without any check.
class HeldNotifier : public AsyncNotifier<int>
{
public:
    ~HeldNotifier() override { ++backend->heldDestroyed; }
    QCoro::Task<int> build() override { co_return 1; }

    QCoro::Task<int> add(int value)
    {
        // Held for the whole coroutine. Even if the container is destroyed or the auto-dispose
        // provider is disposed during the wait, the destructor counter stays 0 until this method
        // returns.
        const auto hold = keepAlive();
        const int saved = co_await backend->saves.next();
        // m_added accumulates across calls; with saves completing 10 and add(5), the method
        // returns 15.
        m_added += value;
        backend->heldMountedAfterWait << mounted();
        setState(AsyncValue<int>::data(saved + m_added)); // ignored once the provider is gone
        co_return saved + m_added;
    }

private:
    int m_added = 0;
};
inline const AsyncNotifierProvider<HeldNotifier> heldProvider{"heldProvider"};
inline const AsyncNotifierProvider<HeldNotifier> heldAutoProvider{"heldAutoProvider", AutoDispose};

class FakeListNotifier : public ListNotifier
{
public:
    // Finishes without touching the backend gates, so the override test reads 99 without
    // completing any promise.
    QCoro::Task<int> build() override { co_return 99; }
};

class DetailNotifier : public FamilyAsyncNotifier<QString, int>
{
public:
    QCoro::Task<QString> build() override
    {
        // Even a zero delay makes the build finish on a later turn, so the test obtains the value
        // through container.future rather than a plain read.
        co_await PAsync::delay(0ms);
        co_return QStringLiteral("detail %1").arg(arg());
    }
};
inline const AsyncNotifierProviderFamily<DetailNotifier, int> detailProvider{"detailProvider", AutoDispose};

class LabelNotifier : public FamilyNotifier<QString, QString>
{
public:
    // Builds from the family key: key "a" yields "A".
    QString build() override { return arg().toUpper(); }
    void rename(const QString &label) { setState(label); }
};
inline const NotifierProviderFamily<LabelNotifier, QString> labelProvider{"labelProvider"};

} // namespace

class TestNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before every test function and cleanup after it, so each test gets a fresh
    // Backend with empty gates.
    void init() { backend = new Backend; }
    void cleanup()
    {
        delete backend;
        backend = nullptr;
    }

    void syncNotifierIsKeptAcrossRebuilds();
    void syncNotifierStateChangesReachWatchers();
    void asyncNotifierBuildsAndSetsState();
    void equalStateNotifiesNobody();
    void invalidateSelfKeepsThePreviousValue();
    void onlyTheCurrentBuildSeesItselfMounted();
    void methodEndsSilentlyAfterDisposal();
    void methodPublishesWhileMounted();
    void methodHoldsItsNotifierWhileItRuns_data();
    void methodHoldsItsNotifierWhileItRuns();
    void futureOfTheNotifier();
    void overrideWithATestDouble();
    void familyNotifiersGetTheirArgument();
};

void TestNotifier::syncNotifierIsKeptAcrossRebuilds()
{
    ProviderContainer container;
    ScaledNotifier &notifier = container.notifier(scaledProvider);
    QCOMPARE(container.read(scaledProvider), 10);
    container.notifier(inputProvider).setState(2);
    QCOMPARE(container.read(scaledProvider), 20);
    // Same address after the rebuild: rebuilding reruns build on the kept instance instead of
    // constructing a new one.
    QCOMPARE(&container.notifier(scaledProvider), &notifier);
    QCOMPARE(notifier.builds, 2);
    QVERIFY(notifier.mounted());
}

void TestNotifier::syncNotifierStateChangesReachWatchers()
{
    const Provider<QString> text{"text", [](Ref &ref) { return QString::number(ref.watch(scaledProvider)); }};
    ProviderContainer container;
    QCOMPARE(container.read(text), QStringLiteral("10"));
    container.notifier(scaledProvider).add(5);
    QCOMPARE(container.notifier(scaledProvider).state(), 15);
    QCOMPARE(container.read(text), QStringLiteral("15"));
}

void TestNotifier::asyncNotifierBuildsAndSetsState()
{
    ProviderContainer container;
    QVERIFY(container.read(listProvider).isLoading());
    backend->loads.promises[0].complete(3);
    QCOMPARE(*container.read(listProvider).value(), 3);

    ListNotifier &notifier = container.notifier(listProvider);
    // setState takes any AsyncValue directly, including an error, which readers then see through
    // hasError.
    notifier.setState(AsyncValue<int>::data(4));
    QCOMPARE(*notifier.state().value(), 4);
    notifier.setState(AsyncValue<int>::error(PGeneralException(QStringLiteral("failed"))));
    QVERIFY(container.read(listProvider).hasError());
}

void TestNotifier::equalStateNotifiesNobody()
{
    ProviderContainer container;
    int calls = 0;
    // Subscribing does not call the listener; the first call comes when the load completes with 3.
    auto subscription = container.listen(listProvider, [&calls](const AsyncValue<int> &) { ++calls; });
    backend->loads.promises[0].complete(3);
    QCOMPARE(calls, 1);
    ListNotifier &notifier = container.notifier(listProvider);
    // Data equal to the current 3 notifies nobody; 5 notifies once.
    notifier.setState(AsyncValue<int>::data(3));
    QCOMPARE(calls, 1);
    notifier.setState(AsyncValue<int>::data(5));
    QCOMPARE(calls, 2);
}

void TestNotifier::invalidateSelfKeepsThePreviousValue()
{
    ProviderContainer container;
    QList<AsyncValue<int>> seen;
    auto subscription = container.listen(listProvider, [&seen](const AsyncValue<int> &state) { seen << state; });
    backend->loads.promises[0].complete(3);

    // The rebuild need not start at once, so QTRY spins the event loop until the second build
    // reaches its gate.
    container.notifier(listProvider).reload();
    QTRY_COMPARE(backend->loads.promises.size(), 2);
    QVERIFY(seen.last().isLoading());
    QCOMPARE(*seen.last().value(), 3);
    backend->loads.promises[1].complete(4);
    QCOMPARE(*seen.last().value(), 4);
    QVERIFY(!seen.last().isLoading());
}

void TestNotifier::onlyTheCurrentBuildSeesItselfMounted()
{
    ProviderContainer container;
    // The first build waits on promises[0]; reload retires it, and the next read starts a second
    // build on promises[1].
    container.read(listProvider);
    container.notifier(listProvider).reload();
    container.read(listProvider); // second build
    // The retired build finishes first and records false, and its 1 is not published; the current
    // build records true and publishes 2.
    backend->loads.promises[0].complete(1);
    backend->loads.promises[1].complete(2);
    QCOMPARE(backend->buildStillCurrent, (QList<bool>{false, true}));
    QCOMPARE(*container.read(listProvider).value(), 2);
}

void TestNotifier::methodEndsSilentlyAfterDisposal()
{
    auto container = std::make_unique<ProviderContainer>();
    container->read(listProvider);
    backend->loads.promises[0].complete(1);
    ListNotifier &notifier = container->notifier(listProvider);
    QVERIFY(notifier.mounted());
    auto saving = notifier.save(5);

    container.reset(); // disposes the provider and destroys the notifier
    // save resumes after the container is gone and must return without publishing.
    backend->saves.promises[0].complete(10);
    PTestWait::result(std::move(saving));
    QVERIFY(!backend->saveAliveAfterWait);
    QVERIFY(!backend->savePublished);
}

void TestNotifier::methodHoldsItsNotifierWhileItRuns_data()
{
    QTest::addColumn<QString>("ending"); // what happens while the method waits
    QTest::newRow("the container is destroyed") << "container destroyed";
    QTest::newRow("the auto-dispose provider is disposed") << "provider disposed";
    QTest::newRow("nothing") << "nothing";
}

void TestNotifier::methodHoldsItsNotifierWhileItRuns()
{
    QFETCH(QString, ending);
    const bool autoDispose = ending == QStringLiteral("provider disposed");
    // Both providers hold a HeldNotifier; only the auto-dispose one disappears when its last
    // listener closes.
    const auto &provider = autoDispose ? heldAutoProvider : heldProvider;
    auto container = std::make_unique<ProviderContainer>();
    auto subscription = container->listen(provider, [](const AsyncValue<int> &) {});
    QCOMPARE(container->read(provider).value(), std::optional<int>(1));
    auto adding = container->notifier(provider).add(5);

    if (ending == QStringLiteral("container destroyed")) {
        container.reset();
    } else if (autoDispose) {
        subscription.close();
        // Auto-dispose happens on a later turn, so QTRY spins the event loop until the provider is
        // gone.
        QTRY_VERIFY(!container->exists(provider));
    }
    QCOMPARE(backend->heldDestroyed, 0); // the running method holds it

    backend->saves.promises[0].complete(10);
    QCOMPARE(PTestWait::result(std::move(adding)), 15);
    // In the two ending rows the notifier has lost its provider: add still returns 15 but saw
    // itself unmounted, and the hold was its last owner.
    const bool gone = ending != QStringLiteral("nothing");
    QCOMPARE(backend->heldMountedAfterWait, QList<bool>{!gone});
    QCOMPARE(backend->heldDestroyed, gone ? 1 : 0); // released when the method ended
    if (!gone)
        QCOMPARE(container->read(provider).value(), std::optional<int>(15));
}

void TestNotifier::methodPublishesWhileMounted()
{
    ProviderContainer container;
    container.read(listProvider);
    backend->loads.promises[0].complete(1);
    auto saving = container.notifier(listProvider).save(5);
    backend->saves.promises[0].complete(10);
    PTestWait::result(std::move(saving));
    QVERIFY(backend->savePublished);
    QCOMPARE(*container.read(listProvider).value(), 15);
}

void TestNotifier::futureOfTheNotifier()
{
    ProviderContainer container;
    ListNotifier &notifier = container.notifier(listProvider);
    // Waits for the first build; completing its load with 7 resolves it.
    auto first = notifier.future();
    backend->loads.promises[0].complete(7);
    QCOMPARE(PTestWait::result(std::move(first)), 7);

    // After the state is set to loading, a new future resolves only with the next data value, here
    // 8.
    notifier.setState(AsyncValue<int>::loading());
    auto next = notifier.future(); // waits for the next settled value
    notifier.setState(AsyncValue<int>::data(8));
    QCOMPARE(PTestWait::result(std::move(next)), 8);
}

void TestNotifier::overrideWithATestDouble()
{
    // The factory replaces construction of ListNotifier; the fake's build skips the gates and
    // gives 99.
    ProviderContainer container({listProvider.overrideWith([] { return std::make_unique<FakeListNotifier>(); })});
    QCOMPARE(*container.read(listProvider).value(), 99);
    QVERIFY(dynamic_cast<FakeListNotifier *>(&container.notifier(listProvider)));

    // A family override also takes a factory; the local Fake subclass still receives its key
    // through arg(), so key "x" gives "fake x".
    ProviderContainer familyOverride({labelProvider.overrideWith([] {
        struct Fake : LabelNotifier
        {
            QString build() override { return QStringLiteral("fake ") + arg(); }
        };
        return std::make_unique<Fake>();
    })});
    QCOMPARE(familyOverride.read(labelProvider(QStringLiteral("x"))), QStringLiteral("fake x"));
}

void TestNotifier::familyNotifiersGetTheirArgument()
{
    ProviderContainer container;
    QCOMPARE(container.read(labelProvider(QStringLiteral("a"))), QStringLiteral("A"));
    // rename changes only the member for "a"; "b" builds separately and has its own instance.
    container.notifier(labelProvider(QStringLiteral("a"))).rename(QStringLiteral("renamed"));
    QCOMPARE(container.read(labelProvider(QStringLiteral("a"))), QStringLiteral("renamed"));
    QCOMPARE(container.read(labelProvider(QStringLiteral("b"))), QStringLiteral("B"));
    LabelNotifier &a = container.notifier(labelProvider(QStringLiteral("a")));
    QVERIFY(&a != &container.notifier(labelProvider(QStringLiteral("b"))));

    // Only detailProvider(1) has a listener. Member 2 is reached only through a future, so once
    // that future resolves it auto-disposes on a later turn, while member 1 stays.
    auto subscription = container.listen(detailProvider(1), [](const AsyncValue<QString> &) {});
    QCOMPARE(PTestWait::result(container.future(detailProvider(1))), QStringLiteral("detail 1"));
    QCOMPARE(PTestWait::result(container.future(detailProvider(2))), QStringLiteral("detail 2"));
    QCOMPARE(container.notifier(detailProvider(1)).arg(), 1);
    QTRY_VERIFY(!container.exists(detailProvider(2))); // auto-dispose, per key
    QVERIFY(container.exists(detailProvider(1)));
}

P_TEST_GUILESS_MAIN(TestNotifier)
#include "test_notifier.moc"
