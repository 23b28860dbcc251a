/*
 * Exercises ProviderContainer with plain, notifier, future and family providers: lazy builds, the
 * lifetimes of kept and auto-dispose providers, overrides, watch and read dependencies, listeners,
 * invalidation, failures, nested changes during notification, suspended listeners and disposal.
 * Builds count their runs in local variables captured by reference, and dispose hooks append to
 * lists so tests can check order. Auto-dispose checks and deferred rebuilds happen on later
 * event-loop turns. Tests therefore either spin the loop with processEvents or QTRY macros before
 * checking, or check before spinning to prove nothing has happened yet. CounterNotifier comes from
 * the shared fixtures.
 */
#include "platform/async/async.h"
#include "platform/state/state.h"
#include "support/test_main.h"
#include "tests/platform/state/state_test_fixtures.h"

#include <QTest>

// Synchronous providers and what every provider shares: lazy builds, lifetimes, overrides,
// dependencies, listeners, invalidation, families and disposal.

namespace {

using PStateTest::CounterNotifier;

// Collects what reaches the uncaught-error handler during one test.
class UncaughtErrors
{
public:
    // Installs a handler that records PErrors::text for each uncaught error and keeps the handler
    // it replaced; the destructor puts that handler back, so an instance scoped to one test leaves
    // other tests untouched.
    UncaughtErrors()
        : m_previous(PAsync::setUncaughtErrorHandler(
              [this](std::exception_ptr error) { m_texts << PErrors::text(error); }))
    {
    }
    ~UncaughtErrors() { PAsync::setUncaughtErrorHandler(m_previous); }
    const QStringList &texts() const { return m_texts; }

private:
    QStringList m_texts;
    PAsync::UncaughtErrorHandler m_previous;
};

struct Service
{
    explicit Service(QString name)
        : name(std::move(name))
    {
    }
    QString name;
    // Set by the override's dispose hook, which lets the test see when the container ran it.
    bool disposed = false;
};
using ServicePtr = std::shared_ptr<Service>;

// Has no build of its own: reading it, or anything that watches it, throws PUnsupportedError
// unless the container was created with an override.
inline const Provider<ServicePtr> serviceProvider = Provider<ServicePtr>::mustBeOverridden("serviceProvider");
// Watches serviceProvider, so its text follows whichever service the override supplies, e.g.
// "hello fake".
inline const Provider<QString> greetingProvider{"greetingProvider", [](Ref &ref) {
                                                    return QStringLiteral("hello ") + ref.watch(serviceProvider)->name;
                                                }};

} // namespace

class TestProviderContainer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsLazilyOnceAndKeeps();
    void keptProviderSurvivesWithoutListeners();
    void autoDisposeGoesOnTheNextTurnAndRunsHooks();
    void autoDisposeStaysWhileListenedOrWatched();
    void rewatchedWithinOneTurnIsKept();
    void overrideWithValue();
    void overrideWithBuildFunctionAndItsDisposeHook();
    void mustBeOverriddenFailsWithItsName_data();
    void mustBeOverriddenFailsWithItsName();
    void watchRebuildsTheDependentOnlyOnChange();
    void readCreatesNoDependency();
    void listenerHearsOnlyChanges();
    void listenFireImmediately();
    void closedSubscriptionIsSilent();
    void listenedDependentRebuildsOnTheNextTurn();
    void readNeverSeesAStaleDependency();
    void listenerOfTheSourceSeesFreshDependents();
    void invalidateRebuildsRetiresTheOldBuild();
    void invalidateOfAnUnbuiltProviderDoesNothing();
    void familyMembersAreDistinctPerKey();
    void familyAutoDisposesPerKey();
    void familyOverrideAndInvalidation();
    void circularDependencyIsAStateError();
    void failedBuildRethrowsAndRecovers();
    void listenerFailureGoesToTheUncaughtHandler();
    void disposeRunsEveryHookDependentsFirst();
    void disposedContainerRefusesWork();
    void refListenAndOnDisposeAfterUnmount();
    void listenersHearNestedChangesInOrder_data();
    void listenersHearNestedChangesInOrder();
    void asyncListenersHearNestedChangesInOrder();
    void nestedChangeMarksDependentsAtOnce();
    void listenersChangedDuringNotification_data();
    void listenersChangedDuringNotification();
    void closingManyListenersKeepsTheOrderOfTheRest();
    void familyMembersGoWithTheirState();
    void suspendedListenersLeaveStaleProvidersAlone_data();
    void suspendedListenersLeaveStaleProvidersAlone();
    void suspendedListenerDefersRetries();
};

void TestProviderContainer::buildsLazilyOnceAndKeeps()
{
    int builds = 0;
    // builds counts runs; the first build returns 1 * 10 and later reads reuse that value.
    const Provider<int> provider{"provider", [&builds](Ref &) { return ++builds * 10; }};
    ProviderContainer container;
    QCOMPARE(builds, 0);
    QVERIFY(!container.exists(provider));
    QCOMPARE(container.read(provider), 10);
    QCOMPARE(container.read(provider), 10);
    QCOMPARE(builds, 1);
    QVERIFY(container.exists(provider));
}

void TestProviderContainer::keptProviderSurvivesWithoutListeners()
{
    int disposed = 0;
    const Provider<int> provider{"kept", [&disposed](Ref &ref) {
                                     ref.onDispose([&disposed] { ++disposed; });
                                     return 1;
                                 }};
    ProviderContainer container;
    {
        auto subscription = container.listen(provider, [](const int &) {});
    }
    // The subscription closed at the end of the block above; two turns give any pending disposal
    // check time to run, and a provider without AutoDispose must survive it until the container is
    // disposed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(container.exists(provider));
    QCOMPARE(disposed, 0);
    container.dispose();
    QCOMPARE(disposed, 1);
}

void TestProviderContainer::autoDisposeGoesOnTheNextTurnAndRunsHooks()
{
    int builds = 0;
    QStringList hooks;
    const Provider<int> provider{"auto",
                                 [&](Ref &ref) {
                                     ++builds;
                                     ref.onDispose([&hooks] { hooks << QStringLiteral("first"); });
                                     ref.onDispose([&hooks] { hooks << QStringLiteral("second"); });
                                     return builds;
                                 },
                                 AutoDispose};
    ProviderContainer container;
    QCOMPARE(container.read(provider), 1);
    QVERIFY(container.exists(provider)); // not yet: checked on the next turn
    QVERIFY(hooks.isEmpty());
    // QTRY spins the event loop until disposal; both hooks then run in the order they were
    // registered.
    QTRY_VERIFY(!container.exists(provider));
    QCOMPARE(hooks, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));

    // Read again: a fresh build.
    QCOMPARE(container.read(provider), 2);
}

void TestProviderContainer::autoDisposeStaysWhileListenedOrWatched()
{
    int disposed = 0;
    const Provider<int> leaf{"leaf",
                             [&disposed](Ref &ref) {
                                 ref.onDispose([&disposed] { ++disposed; });
                                 return 5;
                             },
                             AutoDispose};
    // parent watches leaf, so the listener on parent keeps both alive across turns.
    const Provider<int> parent{"parent", [&leaf](Ref &ref) { return ref.watch(leaf) + 1; }, AutoDispose};
    ProviderContainer container;

    auto subscription = container.listen(parent, [](const int &) {});
    QCOMPARE(container.read(parent), 6);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(container.exists(leaf)); // watched by parent, which is listened
    QVERIFY(container.exists(parent));

    // Closing the only listener lets parent go on a later turn; only then does leaf lose its
    // watcher and go too, running its hook once.
    subscription.close();
    QTRY_VERIFY(!container.exists(parent));
    QTRY_VERIFY(!container.exists(leaf)); // released by parent's disposal
    QCOMPARE(disposed, 1);
}

void TestProviderContainer::rewatchedWithinOneTurnIsKept()
{
    int builds = 0;
    const Provider<int> provider{"auto", [&builds](Ref &) { return ++builds; }, AutoDispose};
    ProviderContainer container;
    // Close and relisten without yielding to the event loop: when the deferred check runs, the
    // provider is listened again, so it is neither disposed nor rebuilt and builds stays 1.
    auto first = container.listen(provider, [](const int &) {});
    first.close();
    auto second = container.listen(provider, [](const int &) {});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(container.exists(provider));
    QCOMPARE(builds, 1);
}

void TestProviderContainer::overrideWithValue()
{
    const auto service = std::make_shared<Service>(QStringLiteral("fake"));
    // The override value comes back as the same shared pointer, and greetingProvider, which
    // watches it, sees "fake".
    ProviderContainer container({serviceProvider.overrideWithValue(service)});
    QCOMPARE(container.read(serviceProvider), service);
    QCOMPARE(container.read(greetingProvider), QStringLiteral("hello fake"));
}

void TestProviderContainer::overrideWithBuildFunctionAndItsDisposeHook()
{
    const auto service = std::make_shared<Service>(QStringLiteral("real"));
    int overrideBuilds = 0;
    {
        // A build-function override runs like a normal build: once on the first read, with its
        // dispose hook run when the container's destructor disposes it.
        ProviderContainer container({serviceProvider.overrideWith([service, &overrideBuilds](Ref &ref) {
            ++overrideBuilds;
            ref.onDispose([service] { service->disposed = true; });
            return service;
        })});
        QCOMPARE(container.read(greetingProvider), QStringLiteral("hello real"));
        QCOMPARE(container.read(serviceProvider), service);
        QCOMPARE(overrideBuilds, 1);
        QVERIFY(!service->disposed);
    } // the destructor disposes the container
    QVERIFY(service->disposed);

    // Later overrides of the same provider win.
    const auto second = std::make_shared<Service>(QStringLiteral("second"));
    // Two overrides of one provider: the later one in the list wins.
    ProviderContainer container(
        {serviceProvider.overrideWithValue(service), serviceProvider.overrideWithValue(second)});
    QCOMPARE(container.read(serviceProvider), second);
}

void TestProviderContainer::mustBeOverriddenFailsWithItsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("logger") << QStringLiteral("loggerProvider");
    QTest::newRow("design") << QStringLiteral("designProvider");
}

void TestProviderContainer::mustBeOverriddenFailsWithItsName()
{
    QFETCH(QString, name);
    // The name given here is the one the error message names.
    const Provider<int> provider = Provider<int>::mustBeOverridden(name);
    ProviderContainer container;
    try {
        container.read(provider);
        QFAIL("expected PUnsupportedError");
    } catch (const PUnsupportedError &error) {
        QCOMPARE(error.message(), name + QStringLiteral(" must be overridden at ProviderContainer creation"));
        QCOMPARE(error.toText(),
                 QStringLiteral("Unsupported operation: ") + name
                     + QStringLiteral(" must be overridden at ProviderContainer creation"));
        QVERIFY(error.isProgrammingError());
    }
    // providerMustBeOverriddenError builds the same message text without any container.
    QCOMPARE(providerMustBeOverriddenError(name).message(),
             name + QStringLiteral(" must be overridden at ProviderContainer creation"));

    // A provider that watches it fails with the same error.
    ProviderContainer plain;
    // greetingProvider watches serviceProvider, which this container leaves without an override,
    // so reading it throws the same error type.
    QVERIFY_THROWS_EXCEPTION(PUnsupportedError, plain.read(greetingProvider));

    // An override makes the same provider readable.
    ProviderContainer overridden({provider.overrideWithValue(7)});
    QCOMPARE(overridden.read(provider), 7);
}

void TestProviderContainer::watchRebuildsTheDependentOnlyOnChange()
{
    int builds = 0;
    // CounterNotifier starts at 0 in these tests and changes only through setState.
    const NotifierProvider<CounterNotifier> source{"source"};
    const Provider<int> doubled{"doubled", [&](Ref &ref) {
                                    ++builds;
                                    return ref.watch(source) * 2;
                                }};
    ProviderContainer container;
    QCOMPARE(container.read(doubled), 0);
    QCOMPARE(builds, 1);

    // Changing the watched source marks doubled dirty instead of rebuilding it at once.
    container.notifier(source).setState(3);
    QCOMPARE(container.read(doubled), 6); // a read rebuilds a dirty provider on the spot
    QCOMPARE(builds, 2);

    container.notifier(source).setState(3); // equal: nobody is told
    QCOMPARE(container.read(doubled), 6);
    QCOMPARE(builds, 2);
}

void TestProviderContainer::readCreatesNoDependency()
{
    int builds = 0;
    const NotifierProvider<CounterNotifier> source{"source"};
    const Provider<int> reader{"reader", [&](Ref &ref) {
                                   ++builds;
                                   // read takes the current value without subscribing, so
                                   // setState(9) neither marks reader dirty nor rebuilds it: it
                                   // stays 0 with builds 1.
                                   return ref.read(source);
                               }};
    ProviderContainer container;
    QCOMPARE(container.read(reader), 0);
    container.notifier(source).setState(9);
    QCoreApplication::processEvents();
    QCOMPARE(container.read(reader), 0);
    QCOMPARE(builds, 1);
}

void TestProviderContainer::listenerHearsOnlyChanges()
{
    const NotifierProvider<CounterNotifier> source{"source"};
    ProviderContainer container;
    QList<QPair<int, int>> calls; // (previous or -1, next)
    // The two-argument form also receives the previous value, which is null when there is none.
    auto subscription = container.listen(source, [&calls](const int *previous, const int &next) {
        calls << qMakePair(previous ? *previous : -1, next);
    });
    QVERIFY(calls.isEmpty()); // no call for the current value without fireImmediately

    auto &notifier = container.notifier(source);
    // 0 to 1 notifies; 1 to 1 is equal and notifies nobody; 1 to 2 notifies. That gives (0,1) and
    // (1,2).
    notifier.setState(1);
    notifier.setState(1);
    notifier.setState(2);
    QCOMPARE(calls, (QList<QPair<int, int>>{{0, 1}, {1, 2}}));
}

void TestProviderContainer::listenFireImmediately()
{
    const NotifierProvider<CounterNotifier> source{"source"};
    ProviderContainer container;
    QList<int> previousWasNull;
    QList<int> values;
    auto subscription = container.listen(
        source,
        [&](const int *previous, const int &next) {
            previousWasNull << (previous == nullptr ? 1 : 0);
            values << next;
        },
        true);
    QCOMPARE(values, QList<int>{0});
    QCOMPARE(previousWasNull, QList<int>{1});
    container.notifier(source).setState(4);
    QCOMPARE(values, (QList<int>{0, 4}));
    QCOMPARE(previousWasNull, (QList<int>{1, 0}));
}

void TestProviderContainer::closedSubscriptionIsSilent()
{
    const NotifierProvider<CounterNotifier> source{"source"};
    ProviderContainer container;
    int calls = 0;
    auto subscription = container.listen(source, [&calls](const int &) { ++calls; });
    QVERIFY(subscription.isActive());
    container.notifier(source).setState(1);
    subscription.close();
    QVERIFY(!subscription.isActive());
    // After close the listener hears nothing, so calls stays 1.
    container.notifier(source).setState(2);
    QCOMPARE(calls, 1);

    // Moved subscriptions keep listening; the moved-from one is empty.
    auto moved = container.listen(source, [&calls](const int &) { ++calls; });
    // The moved-to subscription keeps the listener; setState(3) reaches it once, taking calls to
    // 2.
    ProviderSubscription target = std::move(moved);
    container.notifier(source).setState(3);
    QCOMPARE(calls, 2);
}

void TestProviderContainer::listenedDependentRebuildsOnTheNextTurn()
{
    const NotifierProvider<CounterNotifier> source{"source"};
    const Provider<int> doubled{"doubled", [&source](Ref &ref) { return ref.watch(source) * 2; }};
    ProviderContainer container;
    QList<int> seen;
    auto subscription = container.listen(doubled, [&seen](const int &next) { seen << next; });
    // Both changes land before the event loop runs: doubled is rebuilt once, from 5, and its
    // listener hears only 10.
    container.notifier(source).setState(4);
    container.notifier(source).setState(5); // coalesced: one rebuild for the turn
    QVERIFY(seen.isEmpty());
    QTRY_COMPARE(seen, QList<int>{10});
}

void TestProviderContainer::readNeverSeesAStaleDependency()
{
    const NotifierProvider<CounterNotifier> source{"source"};
    const Provider<int> middle{"middle", [&source](Ref &ref) { return ref.watch(source) + 1; }};
    const Provider<int> top{"top", [&middle](Ref &ref) { return ref.watch(middle) * 10; }};
    ProviderContainer container;
    auto subscription = container.listen(top, [](const int &) {});
    QCOMPARE(container.read(top), 10);
    // top and middle are only marked; the read below rebuilds middle to 5 and top to 50 at once.
    container.notifier(source).setState(4);
    // Before the deferred rebuilds ran, a read already gives the up-to-date value.
    QCOMPARE(container.read(top), 50);
}

void TestProviderContainer::listenerOfTheSourceSeesFreshDependents()
{
    // The listener subscribes before the dependent exists, so it is told first; it must still
    // read the dependent as rebuilt from the new state.
    const NotifierProvider<CounterNotifier> source{"source"};
    const Provider<int> doubled{"doubled", [&source](Ref &ref) { return ref.watch(source) * 2; }};
    ProviderContainer container;
    QList<int> seen;
    // Subscribed before doubled is even built, so it is told of the change before doubled's own
    // listener; its read must still return 3 * 2 = 6.
    auto early = container.listen(source, [&](const int &) { seen << container.read(doubled); });
    auto keep = container.listen(doubled, [](const int &) {});
    QCOMPARE(container.read(doubled), 0);
    container.notifier(source).setState(3);
    QCOMPARE(seen, QList<int>{6});
}

void TestProviderContainer::invalidateRebuildsRetiresTheOldBuild()
{
    int builds = 0;
    // Copies of each build's Ref; a copy from a retired build keeps reporting whether that build
    // is mounted.
    QList<Ref> refs;
    QStringList hooks;
    const Provider<int> provider{"provider", [&](Ref &ref) {
                                     const int build = ++builds;
                                     refs << ref;
                                     ref.onDispose([&hooks, build] {
                                         hooks << QStringLiteral("dispose %1").arg(build);
                                     });
                                     return build;
                                 }};
    ProviderContainer container;
    QCOMPARE(container.read(provider), 1);
    QVERIFY(refs.at(0).mounted());

    // With no listener, invalidate only marks the provider; the next read rebuilds it, first
    // running build 1's dispose hook and unmounting its Ref.
    container.invalidate(provider);
    QCOMPARE(builds, 1); // lazily: nobody listens
    QCOMPARE(container.read(provider), 2);
    QCOMPARE(hooks, QStringList{QStringLiteral("dispose 1")});
    QVERIFY(!refs.at(0).mounted());
    QVERIFY(refs.at(1).mounted());

    // refresh invalidates and rebuilds at once, returning the new value 3 and retiring build 2.
    QCOMPARE(container.refresh(provider), 3);
    QVERIFY(!refs.at(1).mounted());

    // Disposing the container retires the last build, so all three hooks have run, oldest first.
    container.dispose();
    QVERIFY(!refs.at(2).mounted());
    QCOMPARE(hooks,
             (QStringList{QStringLiteral("dispose 1"), QStringLiteral("dispose 2"), QStringLiteral("dispose 3")}));
}

void TestProviderContainer::invalidateOfAnUnbuiltProviderDoesNothing()
{
    int builds = 0;
    const Provider<int> provider{"provider", [&builds](Ref &) { return ++builds; }};
    ProviderContainer container;
    // Invalidating a provider that was never built neither builds nor creates it, even after an
    // event-loop turn.
    container.invalidate(provider);
    QCoreApplication::processEvents();
    QCOMPARE(builds, 0);
    QVERIFY(!container.exists(provider));
}

void TestProviderContainer::familyMembersAreDistinctPerKey()
{
    QStringList builds;
    const ProviderFamily<QString, QString> family{"family", [&builds](Ref &, const QString &key) {
                                                      builds << key;
                                                      return key.toUpper();
                                                  }};
    const ProviderFamily<int, int> squares{"squares", [](Ref &, const int &value) { return value * value; }};
    // Calling the family with the same key returns the same provider object; each member is named
    // after its family and key, e.g. family(a).
    QCOMPARE(&family(QStringLiteral("a")), &family(QStringLiteral("a")));
    QVERIFY(&family(QStringLiteral("a")) != &family(QStringLiteral("b")));
    QCOMPARE(family(QStringLiteral("a")).name(), QStringLiteral("family(a)"));
    QCOMPARE(family(QStringLiteral("a")).family(), &family);

    ProviderContainer container;
    QCOMPARE(container.read(family(QStringLiteral("a"))), QStringLiteral("A"));
    QCOMPARE(container.read(family(QStringLiteral("b"))), QStringLiteral("B"));
    QCOMPARE(container.read(family(QStringLiteral("a"))), QStringLiteral("A"));
    // The second read of "a" reuses the member's value, so each key was built once.
    QCOMPARE(builds, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(container.read(squares(7)), 49);
    QCOMPARE(container.read(squares(-3)), 9);
}

void TestProviderContainer::familyAutoDisposesPerKey()
{
    QStringList disposed;
    const ProviderFamily<int, QString> family{"family",
                                              [&disposed](Ref &ref, const QString &key) {
                                                  ref.onDispose([&disposed, key] { disposed << key; });
                                                  return int(key.size());
                                              },
                                              AutoDispose};
    ProviderContainer container;
    // Each key is a separate member with its own listener; closing a's subscription disposes only
    // member a, on a later turn.
    auto a = container.listen(family(QStringLiteral("a")), [](const int &) {});
    auto bb = container.listen(family(QStringLiteral("bb")), [](const int &) {});
    QCOMPARE(container.read(family(QStringLiteral("bb"))), 2);
    a.close();
    QTRY_VERIFY(!container.exists(family(QStringLiteral("a"))));
    QVERIFY(container.exists(family(QStringLiteral("bb"))));
    QCOMPARE(disposed, QStringList{QStringLiteral("a")});
}

void TestProviderContainer::familyOverrideAndInvalidation()
{
    int builds = 0;
    const ProviderFamily<QString, int> family{"family", [](Ref &, const int &key) { return QString::number(key); }};
    // A family override replaces the build for every key, giving "fake 1" and "fake 2".
    ProviderContainer container({family.overrideWith([&builds](Ref &, const int &key) {
        ++builds;
        return QStringLiteral("fake %1").arg(key);
    })});
    QCOMPARE(container.read(family(1)), QStringLiteral("fake 1"));
    QCOMPARE(container.read(family(2)), QStringLiteral("fake 2"));
    QCOMPARE(builds, 2);

    // Invalidating the family marks every member built so far; reading both again rebuilds each
    // one, taking builds from 2 to 4.
    container.invalidate(family); // every member built so far
    QCOMPARE(container.read(family(1)), QStringLiteral("fake 1"));
    QCOMPARE(container.read(family(2)), QStringLiteral("fake 2"));
    QCOMPARE(builds, 4);
}

namespace {
// Forward declaration so that cycleA and cycleB can watch each other.
extern const Provider<int> cycleB;
const Provider<int> cycleA{"cycleA", [](Ref &ref) { return ref.watch(cycleB) + 1; }};
const Provider<int> cycleB{"cycleB", [](Ref &ref) { return ref.watch(cycleA) + 1; }};
} // namespace

void TestProviderContainer::circularDependencyIsAStateError()
{
    ProviderContainer container;
    try {
        // cycleA watches cycleB, which watches cycleA while cycleA is still building; the
        // container throws a PStateError whose message starts with "Circular dependency".
        container.read(cycleA);
        QFAIL("expected a cycle error");
    } catch (const PStateError &error) {
        QVERIFY(error.message().startsWith(QStringLiteral("Circular dependency")));
    }
}

void TestProviderContainer::failedBuildRethrowsAndRecovers()
{
    const NotifierProvider<CounterNotifier> source{"source"};
    const Provider<int> checked{"checked", [&source](Ref &ref) {
                                    // Watched before the check, so the dependency on source is
                                    // recorded even when this build throws.
                                    const int value = ref.watch(source);
                                    if (value < 0)
                                        throw PArgumentError(QStringLiteral("negative"));
                                    return value;
                                }};
    const Provider<int> dependent{"dependent", [&checked](Ref &ref) { return ref.watch(checked) + 100; }};
    ProviderContainer container;
    QList<int> heard;
    auto subscription = container.listen(dependent, [&heard](const int &value) { heard << value; });
    QCOMPARE(container.read(dependent), 100);

    // -1 makes checked throw. Reading it rethrows PArgumentError, and dependent rethrows the same
    // error because it watches checked.
    container.notifier(source).setState(-1);
    QVERIFY_THROWS_EXCEPTION(PArgumentError, container.read(checked));
    QVERIFY_THROWS_EXCEPTION(PArgumentError, container.read(dependent));

    container.notifier(source).setState(2); // the failed provider kept its dependency
    // The read rebuilds on the spot: 2 + 100 = 102. On a later turn the listener hears 102 once,
    // and heard holds nothing else.
    QCOMPARE(container.read(dependent), 102);
    QTRY_COMPARE(heard, QList<int>{102});
}

void TestProviderContainer::listenerFailureGoesToTheUncaughtHandler()
{
    UncaughtErrors errors;
    const NotifierProvider<CounterNotifier> source{"source"};
    ProviderContainer container;
    int secondCalls = 0;
    auto failing = container.listen(source, [](const int &) {
        throw PGeneralException(QStringLiteral("listener broke"));
    });
    auto second = container.listen(source, [&secondCalls](const int &) { ++secondCalls; });
    // The first listener throws; its error reaches the uncaught handler as "Exception: listener
    // broke", and the second listener is still called.
    container.notifier(source).setState(1);
    QCOMPARE(errors.texts(), QStringList{QStringLiteral("Exception: listener broke")});
    QCOMPARE(secondCalls, 1); // the others are still told
}

void TestProviderContainer::disposeRunsEveryHookDependentsFirst()
{
    QStringList order;
    const Provider<int> base{"base", [&order](Ref &ref) {
                                 ref.onDispose([&order] { order << QStringLiteral("base"); });
                                 return 1;
                             }};
    const Provider<int> middle{"middle", [&](Ref &ref) {
                                   ref.onDispose([&order] { order << QStringLiteral("middle"); });
                                   return ref.watch(base) + 1;
                               }};
    const Provider<int> top{"top", [&](Ref &ref) {
                                ref.onDispose([&order] { order << QStringLiteral("top"); });
                                return ref.watch(middle) + 1;
                            }};
    ProviderContainer container;
    QCOMPARE(container.read(base), 1); // created first, yet disposed last
    QCOMPARE(container.read(top), 3);
    // Disposal runs dependents first: top, then middle, then base, whatever order they were
    // created in.
    container.dispose();
    QCOMPARE(order, (QStringList{QStringLiteral("top"), QStringLiteral("middle"), QStringLiteral("base")}));
    container.dispose(); // twice is harmless
    QCOMPARE(order.size(), 3);
}

void TestProviderContainer::disposedContainerRefusesWork()
{
    const Provider<int> provider{"provider", [](Ref &) { return 1; }};
    ProviderContainer container;
    auto subscription = container.listen(provider, [](const int &) {});
    // Disposal closes live subscriptions and makes later reads throw PStateError; closing a
    // subscription afterwards is still allowed.
    container.dispose();
    QVERIFY(container.isDisposed());
    QVERIFY(!subscription.isActive());
    QVERIFY_THROWS_EXCEPTION(PStateError, container.read(provider));
    subscription.close(); // still safe
}

void TestProviderContainer::refListenAndOnDisposeAfterUnmount()
{
    const NotifierProvider<CounterNotifier> source{"source"};
    QList<int> heard;
    Ref kept;
    const Provider<int> provider{"provider", [&](Ref &ref) {
                                     // Keeps the Ref of the latest build and subscribes through
                                     // it, so the listener belongs to that build.
                                     kept = ref;
                                     ref.listen(source, [&heard](const int &value) { heard << value; });
                                     return 1;
                                 }};
    ProviderContainer container;
    container.read(provider);
    container.notifier(source).setState(1);
    QCOMPARE(heard, QList<int>{1});

    container.refresh(provider); // the old build's listener is closed, the new build has its own
    container.notifier(source).setState(2);
    QCOMPARE(heard, (QList<int>{1, 2}));

    const Ref old = kept;
    // A second refresh retires the build whose Ref old holds.
    container.refresh(provider);
    QVERIFY(!old.mounted());
    bool ranAtOnce = false;
    old.onDispose([&ranAtOnce] { ranAtOnce = true; });
    QVERIFY(ranAtOnce); // too late to wait: released at once
    // watch on a retired Ref throws PStateError; read and container() keep working.
    QVERIFY_THROWS_EXCEPTION(PStateError, old.watch(source));
    QCOMPARE(old.read(source), 2); // reads work while the container lives
    QCOMPARE(&old.container(), &container);
}

namespace {
// What one listener heard: (previous, next), previous -1 for none.
using Heard = QList<QPair<int, int>>;

// Expected history for a listener that hears every step from 0 to target, each with its true
// previous: target 3 gives (0,1), (1,2), (2,3).
Heard stepsUpTo(int target)
{
    Heard steps;
    for (int value = 1; value <= target; ++value)
        steps << qMakePair(value - 1, value);
    return steps;
}

// Builds to 0 at once, so the async test starts from settled data.
class AsyncCounterNotifier : public AsyncNotifier<int>
{
public:
    QCoro::Task<int> build() override { co_return 0; }
};
} // namespace

void TestProviderContainer::listenersHearNestedChangesInOrder_data()
{
    QTest::addColumn<int>("listeners");
    QTest::addColumn<QList<int>>("setters"); // listeners that move the value on while they are told
    QTest::addColumn<int>("target");         // ... up to this value
    // Rows vary the number of listeners, which of them move the value on, and how deep the nesting
    // goes; e.g. four listeners where 0 and 2 both set, with target 3.
    QTest::newRow("first listener sets, nested once") << 3 << QList<int>{0} << 2;
    QTest::newRow("first listener sets, nested twice") << 3 << QList<int>{0} << 3;
    QTest::newRow("middle listener sets, nested twice") << 3 << QList<int>{1} << 3;
    QTest::newRow("last listener sets, nested twice") << 3 << QList<int>{2} << 3;
    QTest::newRow("two listeners set") << 4 << QList<int>{0, 2} << 3;
    QTest::newRow("the only listener sets, four deep") << 1 << QList<int>{0} << 5;
}

void TestProviderContainer::listenersHearNestedChangesInOrder()
{
    QFETCH(int, listeners);
    QFETCH(QList<int>, setters);
    QFETCH(int, target);
    const NotifierProvider<CounterNotifier> source{"source"};
    ProviderContainer container;
    container.read(source);
    QList<Heard> heard(listeners);
    std::vector<ProviderSubscription> subscriptions;
    for (int index = 0; index < listeners; ++index) {
        // Each listener records (previous, next). A setter listener pushes the value up by one
        // from inside its own notification until it reaches target, so each push nests a new
        // notification.
        subscriptions.push_back(container.listen(source, [&, index](const int *previous, const int &next) {
            heard[index] << qMakePair(previous ? *previous : -1, next);
            if (setters.contains(index) && next < target)
                container.notifier(source).setState(next + 1);
        }));
    }

    // One outer change from 0 to 1 starts the chain. Every listener must end with the exact step
    // list, with no step skipped, repeated or reordered, and the final value must equal target.
    container.notifier(source).setState(1);
    for (int index = 0; index < listeners; ++index)
        QCOMPARE(heard.at(index), stepsUpTo(target));
    QCOMPARE(container.read(source), target);
}

void TestProviderContainer::asyncListenersHearNestedChangesInOrder()
{
    const AsyncNotifierProvider<AsyncCounterNotifier> source{"source"};
    ProviderContainer container;
    QCOMPARE(container.read(source).value(), std::optional<int>(0));
    QList<Heard> heard(3);
    std::vector<ProviderSubscription> subscriptions;
    for (int index = 0; index < 3; ++index) {
        subscriptions.push_back(container.listen(
            source, [&, index](const AsyncValue<int> *previous, const AsyncValue<int> &next) {
                // Previous and next are AsyncValues; their data, or -1 when there is none, is
                // recorded.
                heard[index] << qMakePair(previous ? previous->value().value_or(-1) : -1, next.value().value_or(-1));
                if (index == 0 && next.value() < 3)
                    container.notifier(source).setState(AsyncValue<int>::data(*next.value() + 1));
            }));
    }
    // Listener 0 steps the value up to 3 from inside its notifications, as in the synchronous
    // test.
    container.notifier(source).setState(AsyncValue<int>::data(1));
    for (int index = 0; index < 3; ++index)
        QCOMPARE(heard.at(index), stepsUpTo(3));
    QCOMPARE(container.read(source).value(), std::optional<int>(3));
}

void TestProviderContainer::nestedChangeMarksDependentsAtOnce()
{
    // A listener that changes the source reads the dependent at once: the dependent must be
    // rebuilt from the new value although the other listeners hear of it only later.
    const NotifierProvider<CounterNotifier> source{"source"};
    const Provider<int> doubled{"doubled", [&source](Ref &ref) { return ref.watch(source) * 2; }};
    ProviderContainer container;
    QList<int> earlyReads;
    QList<int> setterReads;
    // early is told first and reads doubled on each change.
    auto early = container.listen(source, [&](const int &) { earlyReads << container.read(doubled); });
    // On hearing 1, setter moves the source to 2 and reads doubled straight away.
    auto setter = container.listen(source, [&](const int &value) {
        if (value != 1)
            return;
        container.notifier(source).setState(2);
        setterReads << container.read(doubled);
    });
    auto keep = container.listen(doubled, [](const int &) {});
    QCOMPARE(container.read(doubled), 0);

    container.notifier(source).setState(1);
    // early read 2 for the first change and 4 for the nested one. setter's read already gave 4
    // before early had heard of 2, so dependents are marked at the moment of the change.
    QCOMPARE(earlyReads, (QList<int>{2, 4}));
    QCOMPARE(setterReads, QList<int>{4});
    QCOMPARE(container.read(doubled), 4);
}

void TestProviderContainer::listenersChangedDuringNotification_data()
{
    QTest::addColumn<QString>("action"); // what listener "b" does when it first hears a change
    QTest::addColumn<QStringList>("firstChange");
    QTest::addColumn<QStringList>("secondChange");
    // Listener b acts while it is told of the first change. A closed listener not yet told in this
    // round is skipped; a closed earlier listener is missed only from the next change; a newly
    // opened listener is first told on the next change.
    QTest::newRow("closes a later one") << "close c" << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("closes an earlier one") << "close a" << QStringList{"a", "b", "c"} << QStringList{"b", "c"};
    QTest::newRow("closes itself") << "close b" << QStringList{"a", "b", "c"} << QStringList{"a", "c"};
    QTest::newRow("closes everyone") << "close all" << QStringList{"a", "b"} << QStringList{};
    QTest::newRow("opens a new one") << "open d" << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c", "d"};
}

void TestProviderContainer::listenersChangedDuringNotification()
{
    QFETCH(QString, action);
    QFETCH(QStringList, firstChange);
    QFETCH(QStringList, secondChange);
    const NotifierProvider<CounterNotifier> source{"source"};
    ProviderContainer container;
    container.read(source);
    QStringList told;
    std::map<QString, ProviderSubscription> subscriptions;
    bool acted = false;
    // Builds each named listener; std::exchange lets b act only on the first change it hears, so
    // the second change shows the lasting result.
    const auto listener = [&](const QString &name) {
        return [&, name](const int &) {
            told << name;
            if (name != QStringLiteral("b") || std::exchange(acted, true))
                return;
            if (action == QStringLiteral("open d")) {
                subscriptions[QStringLiteral("d")] =
                    container.listen(source, [&told](const int &) { told << QStringLiteral("d"); });
            } else if (action == QStringLiteral("close all")) {
                for (auto &entry : subscriptions)
                    entry.second.close();
            } else {
                // Strips the six characters of "close " to get the name: "close c" closes c.
                subscriptions[action.mid(6)].close();
            }
        };
    };
    // Registered in the order a, b, c, the order in which the rows expect them to be told.
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        subscriptions[name] = container.listen(source, listener(name));

    container.notifier(source).setState(1);
    QCOMPARE(told, firstChange);
    told.clear();
    container.notifier(source).setState(2);
    QCOMPARE(told, secondChange);
}

void TestProviderContainer::closingManyListenersKeepsTheOrderOfTheRest()
{
    const NotifierProvider<CounterNotifier> source{"source"};
    ProviderContainer container;
    container.read(source);
    QList<int> told;
    std::vector<ProviderSubscription> subscriptions;
    // 1000 listeners, each recording its index when told.
    for (int index = 0; index < 1000; ++index)
        subscriptions.push_back(container.listen(source, [&told, index](const int &) { told << index; }));
    // Close two in three, the later ones first, then the earlier ones.
    for (int index = 999; index >= 0; --index) {
        // Closing index % 3 == 2 from the end, then index % 3 == 1 from the start, leaves the 334
        // multiples of 3: 0, 3, ..., 999.
        if (index % 3 == 2)
            subscriptions[size_t(index)].close();
    }
    for (int index = 0; index < 1000; ++index) {
        if (index % 3 == 1)
            subscriptions[size_t(index)].close();
    }
    QList<int> expected;
    for (int index = 0; index < 1000; index += 3)
        expected << index;

    // The survivors are told in their original relative order.
    container.notifier(source).setState(1);
    QCOMPARE(told, expected);

    // New subscriptions are told after every survivor.
    for (int index = 1000; index < 1005; ++index)
        subscriptions.push_back(container.listen(source, [&told, index](const int &) { told << index; }));
    told.clear();
    container.notifier(source).setState(2);
    QCOMPARE(told, expected + QList<int>({1000, 1001, 1002, 1003, 1004}));

    // Destroying each subscription object removes its listener, so the last change reaches nobody.
    while (!subscriptions.empty())
        subscriptions.pop_back();
    told.clear();
    container.notifier(source).setState(3);
    QVERIFY(told.isEmpty());
}

void TestProviderContainer::familyMembersGoWithTheirState()
{
    // doubled auto-disposes per key; kept is a plain family whose members stay while their
    // container lives.
    const ProviderFamily<int, int> doubled{"doubled", [](Ref &, const int &key) { return key * 2; }, AutoDispose};
    const ProviderFamily<int, int> kept{"kept", [](Ref &, const int &key) { return key + 1; }};
    {
        ProviderContainer container;
        std::vector<ProviderSubscription> subscriptions;
        for (int key = 0; key < 100; ++key)
            subscriptions.push_back(container.listen(doubled(key), [](const int &) {}));
        for (int key = 0; key < 10; ++key)
            QCOMPARE(container.read(kept(key)), key + 1);
        // memberCount counts the members that currently exist on the family object: the 100
        // listened keys.
        QCOMPARE(doubled.memberCount(), 100);

        subscriptions.erase(subscriptions.begin() + 50, subscriptions.end()); // keys 50 to 99
        // The erased subscriptions were destroyed, so their 50 members go on a later turn.
        QTRY_COMPARE(doubled.memberCount(), 50);
        QVERIFY(container.exists(doubled(7)));
        QCOMPARE(container.read(doubled(7)), 14);

        subscriptions.clear();
        QTRY_COMPARE(doubled.memberCount(), 0);
        QCOMPARE(container.read(doubled(3)), 6); // asked again: a fresh member
        QCOMPARE(kept.memberCount(), 10);        // kept providers stay with their container
    }
    // Destroying the container releases the kept members and the freshly read doubled(3).
    QCOMPARE(kept.memberCount(), 0);
    QCOMPARE(doubled.memberCount(), 0);

    // An override that names a member keeps it, with or without a container.
    {
        // An override that names kept(5) creates that member and holds it for as long as the
        // override exists.
        const ProviderOverride fake = kept(5).overrideWithValue(50);
        QCOMPARE(kept.memberCount(), 1);
        {
            ProviderContainer container({fake});
            QCOMPARE(container.read(kept(5)), 50);
            // kept(6) is built normally, 6 + 1 = 7, and goes with the container, leaving only the
            // overridden member.
            QCOMPARE(container.read(kept(6)), 7);
            QCOMPARE(kept.memberCount(), 2);
        }
        QCOMPARE(kept.memberCount(), 1);
    }
    QCOMPARE(kept.memberCount(), 0);
}

void TestProviderContainer::suspendedListenersLeaveStaleProvidersAlone_data()
{
    QTest::addColumn<bool>("throughDependent"); // the listener watches a provider built on the source
    QTest::addColumn<bool>("awakeListener");    // someone else listens and is awake
    QTest::newRow("the source itself") << false << false;
    QTest::newRow("through a dependent") << true << false;
    QTest::newRow("another listener is awake") << false << true;
    QTest::newRow("through a dependent, another listener is awake") << true << true;
}

void TestProviderContainer::suspendedListenersLeaveStaleProvidersAlone()
{
    QFETCH(bool, throughDependent);
    QFETCH(bool, awakeListener);
    int builds = 0;
    // source auto-disposes and counts builds; shown watches it and scales the count by 10.
    const Provider<int> source{"source", [&builds](Ref &) { return ++builds; }, AutoDispose};
    const Provider<int> shown{"shown", [&source](Ref &ref) { return ref.watch(source) * 10; }, AutoDispose};
    const Provider<int> &listened = throughDependent ? shown : source;
    // factor turns a build count into what the listener hears: build 2 is heard as 2 from source
    // or as 20 from shown.
    const int factor = throughDependent ? 10 : 1;
    ProviderContainer container;
    QList<int> heard;
    auto subscription = container.listen(listened, [&heard](const int &value) { heard << value; });
    ProviderSubscription other;
    // The optional second listener stays awake for the whole test.
    if (awakeListener)
        other = container.listen(listened, [](const int &) {});

    // A suspended listener still keeps its providers alive but does not by itself cause a rebuild.
    subscription.setSuspended(true);
    QVERIFY(subscription.isSuspended());
    container.invalidate(source);
    // Two turns give deferred rebuild and disposal work time to run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(container.exists(source)); // suspended listeners keep their providers
    QVERIFY(container.exists(listened));
    // With an awake listener the rebuild happens, and the suspended listener is told of it too.
    if (awakeListener) {
        QCOMPARE(builds, 2);
        QCOMPARE(heard, QList<int>{2 * factor}); // still told of what others caused
        return;
    }
    QCOMPARE(builds, 1); // nothing rebuilt only for a suspended listener
    QVERIFY(heard.isEmpty());

    subscription.setSuspended(false); // the next turn catches up
    QTRY_COMPARE(builds, 2);
    QCOMPARE(heard, QList<int>{2 * factor});

    // A read rebuilds a stale provider even while its listeners are suspended.
    subscription.setSuspended(true);
    // Invalidate again while suspended. The read rebuilds source as build 3 at once, and the
    // suspended listener hears 3 * factor along with the read.
    container.invalidate(source);
    QCOMPARE(container.read(listened), 3 * factor);
    QCOMPARE(builds, 3);
    QCOMPARE(heard, (QList<int>{2 * factor, 3 * factor}));
}

void TestProviderContainer::suspendedListenerDefersRetries()
{
    int attempts = 0;
    // Each attempt bumps attempts and throws before co_return, so every build fails.
    const FutureProvider<int> failing{"failing", [&attempts](Ref &) -> QCoro::Task<int> {
                                          ++attempts;
                                          throw PGeneralException(QStringLiteral("offline"));
                                          co_return 0;
                                      }};
    ProviderContainerOptions options;
    // A 1 ms retry delay, so any retry would start well within the 30 ms wait below.
    options.retry = Retry::defaultScheduleWithDelay(std::chrono::milliseconds(1));
    ProviderContainer container({}, options);
    auto subscription = container.listen(failing, [](const AsyncValue<int> &) {});
    // Suspended right after the first failed attempt.
    subscription.setSuspended(true);
    QCOMPARE(attempts, 1);
    QTest::qWait(30); // a fixed wait: no retry may start in it
    QCOMPARE(attempts, 1); // the retry waits for someone to look
    // While the retry is pending, the provider reads as loading.
    QVERIFY(container.read(failing).isLoading());

    subscription.setSuspended(false);
    // Once the listener is awake again, the deferred retries run; QTRY waits for at least two more
    // attempts.
    QTRY_VERIFY(attempts >= 3);
}

P_TEST_GUILESS_MAIN(TestProviderContainer)
#include "test_provider_container.moc"
