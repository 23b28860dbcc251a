/*
 * Exercises FutureProvider through a ProviderContainer: a read starts a build whose coroutine
 * result turns the AsyncValue from loading into data or error, and listeners hear each change.
 * Most tests hold builds open with Gates, so every build waits on a promise that the test settles
 * when it chooses, which shows which build's result is kept. Retry is observed through quickRetry,
 * which records every retry count the container is asked about. Further tests cover future(), the
 * mounted flag of refs, auto-dispose, watchFuture between providers, families and overrides.
 */
#include "platform/async/async.h"
#include "platform/errors/exceptions.h"
#include "platform/state/state.h"

#include <QTest>

#include "tests/support/test_wait.h"
#include "support/test_main.h"
#include "tests/platform/state/state_test_fixtures.h"

using namespace std::chrono_literals;

// Asynchronous providers: loading/data/error, invalidation, dependency changes, newest build wins,
// retry, future(), mounted refs and auto-dispose during a build.

namespace {

using PStateTest::CounterNotifier;
using PStateTest::Gates;

// The retry callback logs each retryCount into asked, then defers to the default schedule with a 1
// ms delay, so whether to retry is still the default's choice but retries finish within a QTRY
// wait.
ProviderContainerOptions quickRetry(QList<int> *asked)
{
    ProviderContainerOptions options;
    options.retry = [asked](int retryCount, const std::exception_ptr &error) {
        *asked << retryCount;
        return Retry::defaultScheduleWithDelay(1ms)(retryCount, error);
    };
    return options;
}

} // namespace

class TestFutureProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsThenHoldsData();
    void failureBecomesErrorStateWithRetryOff();
    void synchronousThrowOfTheBuildFunctionIsAnError();
    void invalidateKeepsThePreviousValue();
    void invalidateAfterAnErrorKeepsThePreviousError();
    void dependencyChangeShowsPlainLoading();
    void newestBuildWins();
    void retriesWhileStayingLoadingUntilSuccess();
    void retryGivesUpAfterTenRetries();
    void programmingErrorsAreNotRetried_data();
    void programmingErrorsAreNotRetried();
    void retryOffAndCustomRetry();
    void defaultRetryIsActiveWithoutOptions();
    void futureGivesValueOrError();
    void futureFailsWhenTheContainerIsDisposed();
    void refsUnmountOnRebuildAndDispose();
    void autoDisposeDuringABuildRunsHooksAndDropsTheResult();
    void futureKeepsAnAutoDisposeProviderAlive();
    void watchFutureRebuildsOnlyOnADifferentOutcome();
    void watchedErrorPropagatesToTheDependent();
    void familyMembersLoadAndDisposePerKey();
    void overrides();
};

void TestFutureProvider::loadsThenHoldsData()
{
    Gates gates;
    const FutureProvider<int> provider{"provider", [&gates](Ref &) { return gates.next(); }};
    ProviderContainer container;
    QList<AsyncValue<int>> seen;
    // The listener hears changes, not the initial loading state: after one completion it has
    // exactly one entry.
    auto subscription = container.listen(provider, [&seen](const AsyncValue<int> &state) { seen << state; });

    // The first read starts the build, which suspends on gate 0 and leaves the state loading with
    // no value.
    const AsyncValue<int> loading = container.read(provider);
    QVERIFY(loading.isLoading());
    QVERIFY(!loading.hasValue());
    QCOMPARE(gates.size(), 1);

    // Completing the promise resumes the build without the event loop running, so the very next
    // read sees 42.
    gates[0].complete(42);
    const AsyncValue<int> data = container.read(provider);
    QVERIFY(!data.isLoading());
    QCOMPARE(*data.value(), 42);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(*seen.at(0).value(), 42);
    QCOMPARE(gates.size(), 1); // kept, not built again
}

void TestFutureProvider::failureBecomesErrorStateWithRetryOff()
{
    Gates gates;
    // Retry::off() makes the first failure final; under the default retry the state would stay
    // loading.
    const FutureProvider<int> provider{"provider", [&gates](Ref &) { return gates.next(); }, Retry::off()};
    ProviderContainer container;
    container.read(provider);
    gates[0].fail(PPostgrestException(QStringLiteral("denied")));
    const AsyncValue<int> state = container.read(provider);
    QVERIFY(!state.isLoading());
    QVERIFY(state.hasError());
    // PErrors::as finds the original exception type inside the stored error.
    QVERIFY(PErrors::as<PPostgrestException>(state.error()));
    QCOMPARE(gates.size(), 1);
}

void TestFutureProvider::synchronousThrowOfTheBuildFunctionIsAnError()
{
    // The lambda has no co_await or co_return, so it is a plain function that throws when called;
    // the read still turns that into an error state instead of letting the exception escape.
    const FutureProvider<int> provider{"provider", [](Ref &) -> QCoro::Task<int> {
                                           throw PArgumentError(QStringLiteral("not a coroutine"));
                                       }};
    ProviderContainer container;
    const AsyncValue<int> state = container.read(provider);
    QVERIFY(state.hasError());
    QVERIFY(PErrors::as<PArgumentError>(state.error()));
}

void TestFutureProvider::invalidateKeepsThePreviousValue()
{
    Gates gates;
    const FutureProvider<int> provider{"provider", [&gates](Ref &) { return gates.next(); }};
    ProviderContainer container;
    QList<AsyncValue<int>> seen;
    auto subscription = container.listen(provider, [&seen](const AsyncValue<int> &state) { seen << state; });
    gates[0].complete(1);

    // With a listener, invalidate does not rebuild here; the rebuild runs on a later event-loop
    // turn, hence the QTRY.
    container.invalidate(provider);
    QTRY_COMPARE(gates.size(), 2); // listened: rebuilt on the next turn
    QCOMPARE(seen.size(), 2);
    // The rebuild's loading state is refreshing and carries the previous value 1.
    QVERIFY(seen.at(1).isLoading());
    QVERIFY(seen.at(1).isRefreshing());
    QCOMPARE(*seen.at(1).value(), 1);

    gates[1].complete(2);
    QCOMPARE(seen.size(), 3);
    QVERIFY(!seen.at(2).isLoading());
    QCOMPARE(*seen.at(2).value(), 2);

    // The same through refresh(), unlistened: the read rebuilds at once.
    const AsyncValue<int> refreshed = container.refresh(provider);
    // refresh returns the new loading state, still carrying 2.
    QVERIFY(refreshed.isLoading());
    QCOMPARE(*refreshed.value(), 2);
}

void TestFutureProvider::invalidateAfterAnErrorKeepsThePreviousError()
{
    Gates gates;
    const FutureProvider<int> provider{"provider", [&gates](Ref &) { return gates.next(); }, Retry::off()};
    ProviderContainer container;
    container.read(provider);
    gates[0].complete(1);
    // refresh rebuilds at once, so gate 1 exists for the next line.
    container.refresh(provider);
    gates[1].fail(PSocketException(QStringLiteral("down")));
    const AsyncValue<int> failed = container.read(provider);
    QVERIFY(failed.hasError());
    QCOMPARE(*failed.value(), 1); // an error after a reload keeps the old value

    const AsyncValue<int> reloading = container.refresh(provider);
    QVERIFY(reloading.isLoading());
    // The reloading state holds the same exception_ptr as the failed one, not a copy with the same
    // text.
    QCOMPARE(reloading.error(), failed.error());
    QCOMPARE(*reloading.value(), 1);
}

void TestFutureProvider::dependencyChangeShowsPlainLoading()
{
    Gates gates;
    const NotifierProvider<CounterNotifier> input{"input"};
    const FutureProvider<int> derived{"derived", [&](Ref &ref) -> QCoro::Task<int> {
                                          const int base = ref.watch(input);
                                          const int extra = co_await gates.next();
                                          // The result encodes both inputs, so base 2 with gate
                                          // value 5 gives 205 and shows that the rebuild read the
                                          // new input.
                                          co_return base * 100 + extra;
                                      }};
    ProviderContainer container;
    auto subscription = container.listen(derived, [](const AsyncValue<int> &) {});
    gates[0].complete(1);
    QCOMPARE(*container.read(derived).value(), 1);

    // After a watched input changes, the next read is a fresh loading state with no carried value.
    container.notifier(input).setState(2);
    const AsyncValue<int> afterInputChange = container.read(derived);
    QVERIFY(afterInputChange.isLoading());
    QVERIFY(!afterInputChange.hasValue()); // another input: the old value is not shown
    gates[1].complete(5);
    QCOMPARE(*container.read(derived).value(), 205);

    container.invalidate(derived);
    const AsyncValue<int> afterInvalidate = container.read(derived);
    QVERIFY(afterInvalidate.isLoading());
    QCOMPARE(*afterInvalidate.value(), 205); // an invalidation keeps it
}

void TestFutureProvider::newestBuildWins()
{
    Gates gates;
    const FutureProvider<int> provider{"provider", [&gates](Ref &) { return gates.next(); }};
    ProviderContainer container;
    QList<AsyncValue<int>> seen;
    auto subscription = container.listen(provider, [&seen](const AsyncValue<int> &state) { seen << state; });
    // refresh while gate 0 is still pending starts a second build, so two builds are in flight.
    container.refresh(provider);
    QCOMPARE(gates.size(), 2);

    gates[1].complete(2);
    QCOMPARE(*container.read(provider).value(), 2);
    const int heard = int(seen.size());
    gates[0].complete(1); // the older build finishes later: dropped
    QCOMPARE(*container.read(provider).value(), 2);
    QCOMPARE(int(seen.size()), heard);
}

void TestFutureProvider::retriesWhileStayingLoadingUntilSuccess()
{
    QList<int> asked;
    int attempts = 0;
    const FutureProvider<int> flaky{"flaky", [&attempts](Ref &) -> QCoro::Task<int> {
                                        // The first two attempts throw; the third returns 7.
                                        if (++attempts < 3)
                                            throw PSocketException(QStringLiteral("down"));
                                        co_return 7;
                                    }};
    ProviderContainer container({}, quickRetry(&asked));
    QList<AsyncValue<int>> seen;
    auto subscription = container.listen(flaky, [&seen](const AsyncValue<int> &state) { seen << state; });
    // listen builds at once: one attempt has already failed, yet the state stays loading without
    // an error while a retry is pending.
    QCOMPARE(attempts, 1);
    QVERIFY(container.read(flaky).isLoading());
    QVERIFY(!container.read(flaky).hasError());

    QTRY_VERIFY(container.read(flaky).hasValue());
    QCOMPARE(attempts, 3);
    QCOMPARE(*container.read(flaky).value(), 7);
    // The container was asked once per failure before the success, with counts 0 and 1.
    QCOMPARE(asked, (QList<int>{0, 1}));
    QCOMPARE(seen.size(), 1); // never an error state on the way: loading, then data
    QVERIFY(!seen.at(0).hasError());
}

void TestFutureProvider::retryGivesUpAfterTenRetries()
{
    QList<int> asked;
    int attempts = 0;
    const FutureProvider<int> broken{"broken", [&attempts](Ref &) -> QCoro::Task<int> {
                                         throw PSocketException(QStringLiteral("attempt %1").arg(++attempts));
                                         co_return 0;
                                     }};
    ProviderContainer container({}, quickRetry(&asked));
    auto subscription = container.listen(broken, [](const AsyncValue<int> &) {});
    QTRY_VERIFY(!container.read(broken).isLoading());
    QCOMPARE(attempts, 11); // the first attempt and 10 retries
    // After the 11th failure the callback is asked with count 10, and that answer ends the
    // retries.
    QCOMPARE(asked, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const AsyncValue<int> state = container.read(broken);
    QVERIFY(state.hasError());
    // The final error is the last attempt's exception, not the first.
    QCOMPARE(PErrors::text(state.error()), QStringLiteral("SocketException: attempt 11"));
}

// Nor is a failure only the owner may try again (a proxy that refused the credentials), whatever
// the provider's retry choice.
void TestFutureProvider::programmingErrorsAreNotRetried_data()
{
    QTest::addColumn<bool>("proxyRefusal");
    QTest::addColumn<bool>("ownRetry");
    QTest::newRow("programming error, container's retry") << false << false;
    QTest::newRow("programming error, a retry of its own") << false << true;
    QTest::newRow("proxy's refusal, container's retry") << true << false;
    QTest::newRow("proxy's refusal, a retry of its own") << true << true;
}

// Both a PTypeError and a proxy refusal end the build on the first attempt, whether retry comes
// from the container or from the provider's own Retry::with.
void TestFutureProvider::programmingErrorsAreNotRetried()
{
    QFETCH(bool, proxyRefusal);
    QFETCH(bool, ownRetry);
    QList<int> asked;
    int attempts = 0;
    const auto build = [&attempts, proxyRefusal](Ref &) -> QCoro::Task<int> {
        ++attempts;
        if (proxyRefusal)
            throw PHttpProxyRefusedException(QUrl(QStringLiteral("http://office.test/x")));
        throw PTypeError(QStringLiteral("bad cast"));
        co_return 0;
    };
    // The provider's own callback would allow a retry after 1 ms every time, and both it and the
    // container's callback write into asked, so any retry or consultation would show up.
    const Retry retry = ownRetry ? Retry::with([&asked](int retryCount, const std::exception_ptr &) {
        asked << retryCount;
        return std::optional<std::chrono::milliseconds>(1ms);
    })
                                 : Retry::containerDefault();
    const FutureProvider<int> wrong{"wrong", build, retry};
    ProviderContainer container({}, quickRetry(&asked));
    // The error state appears on the first read, with no loading phase for a pending retry.
    QVERIFY(container.read(wrong).hasError());
    QCoreApplication::processEvents();
    QTest::qWait(5); // a fixed wait: no retry may start in it
    QCOMPARE(attempts, 1);
    QVERIFY(asked.isEmpty()); // not even asked
}

void TestFutureProvider::retryOffAndCustomRetry()
{
    QList<int> containerAsked;
    QList<int> customAsked;
    int offAttempts = 0;
    int customAttempts = 0;
    const FutureProvider<int> off{"off",
                                  [&offAttempts](Ref &) -> QCoro::Task<int> {
                                      ++offAttempts;
                                      throw PSocketException(QStringLiteral("down"));
                                      co_return 0;
                                  },
                                  Retry::off()};
    // The custom schedule retries at counts 0 and 1 and stops when asked with count 2, which gives
    // three attempts in all.
    const FutureProvider<int> custom{"custom",
                                     [&customAttempts](Ref &) -> QCoro::Task<int> {
                                         ++customAttempts;
                                         throw PSocketException(QStringLiteral("down"));
                                         co_return 0;
                                     },
                                     Retry::with([&customAsked](int retryCount, const std::exception_ptr &)
                                                     -> std::optional<std::chrono::milliseconds> {
                                         customAsked << retryCount;
                                         if (retryCount < 2)
                                             return 1ms;
                                         return std::nullopt;
                                     }),
                                     AutoDispose};
    QVERIFY(custom.isAutoDispose());
    ProviderContainer container({}, quickRetry(&containerAsked));
    auto subscription = container.listen(custom, [](const AsyncValue<int> &) {});
    QVERIFY(container.read(off).hasError());
    QTRY_VERIFY(container.read(custom).hasError());
    QCOMPARE(offAttempts, 1);
    QCOMPARE(customAttempts, 3);
    QCOMPARE(customAsked, (QList<int>{0, 1, 2}));
    // A provider that sets its own Retry, off included, never consults the container's schedule.
    QVERIFY(containerAsked.isEmpty());
}

void TestFutureProvider::defaultRetryIsActiveWithoutOptions()
{
    int attempts = 0;
    const FutureProvider<int> flaky{"flaky", [&attempts](Ref &) -> QCoro::Task<int> {
                                        ++attempts;
                                        throw PSocketException(QStringLiteral("down"));
                                        co_return 0;
                                    }};
    ProviderContainer container; // the default schedule: the first retry waits 200 ms
    const AsyncValue<int> state = container.read(flaky);
    QVERIFY(state.isLoading()); // a retry is pending
    QVERIFY(!state.hasError());
    // future() reports the failed attempt at once.
    QVERIFY_THROWS_EXCEPTION(PSocketException, PTestWait::result(container.future(flaky)));
    QCOMPARE(attempts, 1);
}

void TestFutureProvider::futureGivesValueOrError()
{
    Gates gates;
    const FutureProvider<int> provider{"provider", [&gates](Ref &) { return gates.next(); }, Retry::off()};
    ProviderContainer container;
    // future() asked before completion waits for the first settled value.
    auto pending = container.future(provider);
    gates[0].complete(9);
    QCOMPARE(PTestWait::result(pending), 9);
    QCOMPARE(PTestWait::result(container.future(provider)), 9); // settled: at once

    container.invalidate(provider);
    auto next = container.future(provider); // the next settled value, after the rebuild
    // Asking for the future starts the rebuild at once, even with no listener.
    QCOMPARE(gates.size(), 2);
    gates[1].fail(PGeneralException(QStringLiteral("no")));
    QVERIFY_THROWS_EXCEPTION(PGeneralException, PTestWait::result(next));
}

void TestFutureProvider::futureFailsWhenTheContainerIsDisposed()
{
    Gates gates;
    const FutureProvider<int> provider{"provider", [&gates](Ref &) { return gates.next(); }};
    ProviderContainer container;
    auto pending = container.future(provider);
    container.dispose();
    // Disposing the container fails the pending future with PStateError instead of leaving it
    // unsettled.
    QVERIFY_THROWS_EXCEPTION(PStateError, PTestWait::result(pending));
    gates[0].complete(1); // the orphaned build ends quietly
}

void TestFutureProvider::refsUnmountOnRebuildAndDispose()
{
    Gates gates;
    QList<Ref> refs;
    QList<bool> mountedAfterWait;
    const FutureProvider<int> provider{"provider", [&](Ref &ref) -> QCoro::Task<int> {
                                           // Each build keeps its Ref so the test can ask
                                           // mounted() after that build has been replaced.
                                           refs << ref;
                                           const int value = co_await gates.next();
                                           mountedAfterWait << ref.mounted();
                                           co_return value;
                                       }};
    ProviderContainer container;
    auto subscription = container.listen(provider, [](const AsyncValue<int> &) {});
    QVERIFY(refs.at(0).mounted());

    // refresh starts build 1 and unmounts build 0's ref at once, while build 0 is still waiting.
    container.refresh(provider);
    QVERIFY(!refs.at(0).mounted());
    QVERIFY(refs.at(1).mounted());
    gates[0].complete(1);
    // Build 0 resumes after being replaced and sees mounted() false, which is how a superseded
    // build can tell that its result will be dropped.
    QCOMPARE(mountedAfterWait, QList<bool>{false});
    QVERIFY(container.read(provider).isLoading()); // its result was dropped

    container.dispose();
    QVERIFY(!refs.at(1).mounted());
    gates[1].complete(2); // resumes after disposal: the ref stays valid and says so
    QCOMPARE(mountedAfterWait, (QList<bool>{false, false}));
}

void TestFutureProvider::autoDisposeDuringABuildRunsHooksAndDropsTheResult()
{
    Gates gates;
    int cancelled = 0;
    const FutureProvider<int> provider{"provider",
                                       [&](Ref &ref) -> QCoro::Task<int> {
                                           // The dispose hook counts teardowns that happen while
                                           // the build is still waiting.
                                           ref.onDispose([&cancelled] { ++cancelled; });
                                           co_return co_await gates.next();
                                       },
                                       AutoDispose};
    ProviderContainer container;
    {
        auto subscription = container.listen(provider, [](const AsyncValue<int> &) {});
        QVERIFY(container.read(provider).isLoading());
    }
    // Closing the only subscription lets auto-dispose remove the provider on a later turn, while
    // its build still waits on gate 0.
    QTRY_VERIFY(!container.exists(provider));
    QCOMPARE(cancelled, 1);
    // Completing the orphaned build neither recreates the provider nor starts another build.
    gates[0].complete(3);
    QVERIFY(!container.exists(provider));
    QCOMPARE(gates.size(), 1);
}

void TestFutureProvider::futureKeepsAnAutoDisposeProviderAlive()
{
    Gates gates;
    const FutureProvider<int> provider{"provider", [&gates](Ref &) { return gates.next(); }, AutoDispose};
    ProviderContainer container;
    // A pending future() keeps the auto-dispose provider alive across two event-loop turns; it is
    // removed only after the future settles.
    auto pending = container.future(provider);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(container.exists(provider));
    gates[0].complete(4);
    QCOMPARE(PTestWait::result(pending), 4);
    QTRY_VERIFY(!container.exists(provider));
}

void TestFutureProvider::watchFutureRebuildsOnlyOnADifferentOutcome()
{
    Gates gates;
    int dependentBuilds = 0;
    const FutureProvider<int> source{"source", [&gates](Ref &) { return gates.next(); }};
    const FutureProvider<int> dependent{"dependent", [&](Ref &ref) -> QCoro::Task<int> {
                                            ++dependentBuilds;
                                            // watchFuture awaits the source's settled value and
                                            // makes the dependent react to the source's outcome.
                                            const int value = co_await ref.watchFuture(source);
                                            co_return value + 100;
                                        }};
    ProviderContainer container;
    auto subscription = container.listen(dependent, [](const AsyncValue<int> &) {});
    QCOMPARE(dependentBuilds, 1);
    gates[0].complete(1);
    QCOMPARE(*container.read(dependent).value(), 101);
    QCoreApplication::processEvents();
    QCOMPARE(dependentBuilds, 1); // settling the awaited attempt is no change

    // Invalidating the source rebuilds it; the dependent keeps its data during the reload and
    // rebuilds only when the settled outcome differs, so a second 1 leaves it alone and 2 rebuilds
    // it to 102.
    container.invalidate(source);
    QTRY_COMPARE(gates.size(), 2);
    QVERIFY(!container.read(dependent).isLoading()); // shows its value while the source reloads
    gates[1].complete(1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(dependentBuilds, 1); // the same outcome again

    container.invalidate(source);
    QTRY_COMPARE(gates.size(), 3);
    gates[2].complete(2);
    QTRY_COMPARE(dependentBuilds, 2);
    QCOMPARE(*container.read(dependent).value(), 102);
}

void TestFutureProvider::watchedErrorPropagatesToTheDependent()
{
    Gates gates;
    const FutureProvider<int> source{"source", [&gates](Ref &) { return gates.next(); }, Retry::off()};
    const FutureProvider<int> dependent{"dependent",
                                        [&](Ref &ref) -> QCoro::Task<int> {
                                            co_return co_await ref.watchFuture(source) * 2;
                                        },
                                        Retry::off()};
    ProviderContainer container;
    auto subscription = container.listen(dependent, [](const AsyncValue<int> &) {});
    gates[0].fail(PSocketException(QStringLiteral("down")));
    const AsyncValue<int> failed = container.read(dependent);
    QVERIFY(failed.hasError());
    QCOMPARE(failed.error(), container.read(source).error()); // the very same failure

    container.invalidate(source); // "Try Again"
    QTRY_COMPARE(gates.size(), 2);
    gates[1].complete(21);
    // Once the source settles with 21, the dependent rebuilds without being invalidated itself: 21
    // * 2 = 42.
    QTRY_VERIFY(container.read(dependent).hasValue());
    QCOMPARE(*container.read(dependent).value(), 42);
}

void TestFutureProvider::familyMembersLoadAndDisposePerKey()
{
    QStringList builds;
    QStringList disposed;
    const FutureProviderFamily<QString, QString> family{"family",
                                                        [&](Ref &ref, const QString &key) -> QCoro::Task<QString> {
                                                            builds << key;
                                                            ref.onDispose([&disposed, key] { disposed << key; });
                                                            co_await PAsync::delay(0ms);
                                                            co_return key + QStringLiteral("!");
                                                        },
                                                        AutoDispose};
    // Calling the family with equal keys returns the same provider object, so reads and listens
    // for one key reach a single entry.
    QCOMPARE(&family(QStringLiteral("a")), &family(QStringLiteral("a")));
    ProviderContainer container;
    auto a = container.listen(family(QStringLiteral("a")), [](const AsyncValue<QString> &) {});
    auto b = container.listen(family(QStringLiteral("b")), [](const AsyncValue<QString> &) {});
    QCOMPARE(PTestWait::result(container.future(family(QStringLiteral("a")))), QStringLiteral("a!"));
    QCOMPARE(PTestWait::result(container.future(family(QStringLiteral("b")))), QStringLiteral("b!"));
    QCOMPARE(builds, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Closing b's subscription disposes only the b member; a stays alive under its own
    // subscription, and only b's dispose hook runs.
    b.close();
    QTRY_VERIFY(!container.exists(family(QStringLiteral("b"))));
    QVERIFY(container.exists(family(QStringLiteral("a"))));
    QCOMPARE(disposed, QStringList{QStringLiteral("b")});
}

void TestFutureProvider::overrides()
{
    Gates gates;
    const FutureProvider<int> real{"real", [](Ref &) -> QCoro::Task<int> { co_return 1; }};
    const FutureProvider<int> other{"other", [](Ref &) -> QCoro::Task<int> { co_return 2; }};
    const FutureProviderFamily<int, int> family{"family",
                                                [](Ref &, const int &key) -> QCoro::Task<int> { co_return key; }};
    // Each override replaces the build: a fixed value, a gated build, and for the family a builder
    // that receives every key.
    ProviderContainer container({
        real.overrideWithValue(10),
        other.overrideWith([&gates](Ref &) { return gates.next(); }),
        family.overrideWith([](Ref &, const int &key) -> QCoro::Task<int> { co_return key * 1000; }),
    });
    QCOMPARE(*container.read(real).value(), 10); // settled at once
    QVERIFY(container.read(other).isLoading());
    gates[0].complete(20);
    QCOMPARE(*container.read(other).value(), 20);
    // The family override multiplies the key, so 3 gives 3000 instead of 3.
    QCOMPARE(*container.read(family(3)).value(), 3000);
}

P_TEST_GUILESS_MAIN(TestFutureProvider)
#include "test_future_provider.moc"
