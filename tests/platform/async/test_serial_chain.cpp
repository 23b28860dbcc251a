/*
 * Tests a chain that runs coroutine operations one after another. run() starts an operation at
 * once when the chain is idle; otherwise it holds the operation until the one before has settled.
 * Each caller gets only its own operation's result or failure. PPromise gates let the tests decide
 * when each running operation finishes. record() turns each outcome into a log line, so the order
 * in which callers were resumed can be compared with the order in which operations began.
 */
#include "platform/async/serial_chain.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include "support/test_main.h"
#include "tests/support/test_wait.h"

class TestSerialChain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsOneAfterAnotherInCallOrderAndSurvivesAFailure();
    void operationsStartAtOnceWhenIdle();
    void queuedOperationsRunAfterTheChainIsDestroyed();
};

namespace {

// Awaits one task and logs "name=value" on success or "name!message" on a PException, so a failing
// operation shows up as a log line and does not escape the test. The callers discard the returned
// task and read the log instead.
QCoro::Task<void> record(QCoro::Task<int> task, QStringList *log, QString name)
{
    try {
        const int value = co_await task;
        log->append(name + QLatin1Char('=') + QString::number(value));
    } catch (const PException &error) {
        log->append(name + QLatin1Char('!') + error.message());
    }
}

} // namespace

void TestSerialChain::runsOneAfterAnotherInCallOrderAndSurvivesAFailure()
{
    PSerialChain chain;
    QStringList started;
    QStringList results;
    PPromise<int> first;
    PPromise<int> second;
    PPromise<int> third;

    // Each operation logs its name the moment the chain begins it and then waits on its own gate.
    // So `started` shows what the chain has actually begun, whatever the state of the gates.
    auto operation = [&started](QString name, PPromise<int> gate) {
        return [&started, name, gate]() -> QCoro::Task<int> {
            started.append(name);
            co_return co_await gate.future();
        };
    };
    // Three operations queued in call order while the chain is idle: only the first may begin now.
    record(chain.run(operation(QStringLiteral("one"), first)), &results, QStringLiteral("one"));
    record(chain.run(operation(QStringLiteral("two"), second)), &results, QStringLiteral("two"));
    record(chain.run(operation(QStringLiteral("three"), third)), &results, QStringLiteral("three"));

    // pendingCount counts all three, so it includes the one that is running, not just the waiting
    // ones.
    QCOMPARE(started, QStringList{QStringLiteral("one")});
    QCOMPARE(chain.pendingCount(), 3);

    // Completing a later operation's gate early changes nothing: it has not started yet.
    third.complete(3);
    // Gives queued work a turn first, so the check below fails if a completed gate could start
    // "three" out of turn.
    QCoreApplication::processEvents();
    QCOMPARE(started, QStringList{QStringLiteral("one")});

    // Completing the gate resumes the first caller inside this call, which is why `results` can be
    // compared at once. The second operation is started later from the event loop, hence the plain
    // check followed by QTRY_COMPARE.
    first.complete(1);
    // The caller of the first operation has its result before the second one starts.
    QCOMPARE(results, QStringList{QStringLiteral("one=1")});
    QCOMPARE(started, QStringList{QStringLiteral("one")});
    QCOMPARE(chain.pendingCount(), 2);
    QTRY_COMPARE(started, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    // The failure reaches record() synchronously. "three" then starts, and its gate was already
    // completed with 3 above, so it finishes without waiting.
    second.fail(PGeneralException(QStringLiteral("write failed")));
    QCOMPARE(results, (QStringList{QStringLiteral("one=1"), QStringLiteral("two!write failed")}));
    // The failure reaches only its caller; the chain goes on with the third operation.
    QTRY_COMPARE(results,
                 (QStringList{QStringLiteral("one=1"), QStringLiteral("two!write failed"), QStringLiteral("three=3")}));
    QCOMPARE(started, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    // Once all three have settled, nothing is pending and the chain reports itself idle.
    QCOMPARE(chain.pendingCount(), 0);
    QVERIFY(chain.isIdle());
}

void TestSerialChain::operationsStartAtOnceWhenIdle()
{
    PSerialChain chain;
    bool ran = false;
    auto task = chain.run([&ran]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    });
    QVERIFY(ran); // eager, like every task
    PTestWait::result(task);

    // A throwing operation fails its own task only.
    auto failing = chain.run([]() -> QCoro::Task<int> {
        // The co_return below makes this lambda a coroutine, so the throw is stored in its task
        // instead of leaving run() as an exception.
        throw PGeneralException(QStringLiteral("nope"));
        co_return 0;
    });
    QVERIFY_THROWS_EXCEPTION(PGeneralException, PTestWait::result(failing));
    // The chain is still usable after a failed operation: the next one runs and yields 9.
    QCOMPARE(PTestWait::result(chain.run([]() -> QCoro::Task<int> { co_return 9; })), 9);
}

void TestSerialChain::queuedOperationsRunAfterTheChainIsDestroyed()
{
    PPromise<int> gate;
    QStringList results;
    {
        // The chain object lives only in this scope. "a" is started and parked on the gate, and
        // "b" is queued behind it, when the chain is destroyed.
        PSerialChain chain;
        record(chain.run([gate]() -> QCoro::Task<int> { co_return co_await gate.future(); }), &results,
               QStringLiteral("a"));
        record(chain.run([]() -> QCoro::Task<int> { co_return 2; }), &results, QStringLiteral("b"));
    }
    // The gate is completed after the chain is gone. Both operations still settle, in their order,
    // so the queued work does not depend on the PSerialChain object staying alive.
    gate.complete(1);
    QTRY_COMPARE(results, (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
}

P_TEST_GUILESS_MAIN(TestSerialChain)
#include "test_serial_chain.moc"
