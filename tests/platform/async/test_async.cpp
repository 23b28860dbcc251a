/*
 * Tests PAsync's fire-and-forget, timeout and delay helpers with QCoro tasks, using PPromise gates
 * to decide when an awaited value arrives and PTestWait to wait for results. UncaughtErrors swaps
 * in a collecting handler for one test and puts the previous one back on destruction, so failures
 * that fireAndForget passes to the uncaught-error handler can be counted and read as text.
 */
#include "platform/async/async.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include "support/test_main.h"
#include "tests/support/test_wait.h"

using namespace std::chrono_literals;

namespace {

// Collects what reaches the uncaught-error handler during one test, then restores the previous one.
class UncaughtErrors
{
public:
    // setUncaughtErrorHandler returns the handler it replaces, which the destructor restores; the
    // lambda captures this, so the object must outlive every error reported while it is installed.
    UncaughtErrors()
        : m_previous(PAsync::setUncaughtErrorHandler([this](std::exception_ptr error) { m_errors.push_back(error); }))
    {
    }
    ~UncaughtErrors() { PAsync::setUncaughtErrorHandler(m_previous); }

    int count() const { return int(m_errors.size()); }
    QString text(int index) const { return PErrors::text(m_errors.at(size_t(index))); }

private:
    std::vector<std::exception_ptr> m_errors;
    PAsync::UncaughtErrorHandler m_previous;
};

} // namespace

class TestAsync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fireAndForgetRoutesFailuresToTheHandler();
    void fireAndForgetRoutesLaterFailures();
    void fireAndForgetLeavesSuccessAlone();
    void throwingHandlerDoesNotEscape();
    void withTimeoutPassesAResultInTime();
    void withTimeoutFailsWithTimeoutException();
    void withTimeoutDoesNotCancelTheInnerTask();
    void withTimeoutSwallowsALateFailure();
    void delayResumesFromTheEventLoop();
};

void TestAsync::fireAndForgetRoutesFailuresToTheHandler()
{
    UncaughtErrors errors;
    // Both coroutines throw before any suspension, so their errors reach the handler during the
    // fireAndForget calls, in call order, for a void task and a value task alike.
    PAsync::fireAndForget([]() -> QCoro::Task<void> {
        throw PGeneralException(QStringLiteral("lost"));
        co_return;
    }());
    PAsync::fireAndForget([]() -> QCoro::Task<int> {
        throw PStateError(QStringLiteral("also lost"));
        co_return 1;
    }());
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.text(0), QStringLiteral("Exception: lost"));
    QCOMPARE(errors.text(1), QStringLiteral("Bad state: also lost"));
}

void TestAsync::fireAndForgetRoutesLaterFailures()
{
    UncaughtErrors errors;
    PPromise<int> gate;
    PAsync::fireAndForget([](PSharedFuture<int> future) -> QCoro::Task<void> {
        co_await future;
    }(gate.future()));
    // The task is suspended on the gate, so no error yet; failing the promise resumes it and the
    // error is counted by the next line.
    QCOMPARE(errors.count(), 0);
    gate.fail(PSocketException(QStringLiteral("reset")));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.text(0), QStringLiteral("SocketException: reset"));
}

void TestAsync::fireAndForgetLeavesSuccessAlone()
{
    UncaughtErrors errors;
    bool ran = false;
    PAsync::fireAndForget([](bool *flag) -> QCoro::Task<void> {
        co_await PAsync::delay(1ms);
        *flag = true;
    }(&ran));
    // delay resumes through the event loop, so QTRY_VERIFY spins the loop until the flag is set.
    QTRY_VERIFY(ran);
    QCOMPARE(errors.count(), 0);
}

void TestAsync::throwingHandlerDoesNotEscape()
{
    // A handler that throws: neither a direct reportUncaughtError nor a failing fire-and-forget
    // task may let that throw escape.
    const auto previous = PAsync::setUncaughtErrorHandler([](std::exception_ptr) {
        throw PStateError(QStringLiteral("handler broke"));
    });
    PAsync::reportUncaughtError(std::make_exception_ptr(PGeneralException(QStringLiteral("x"))));
    PAsync::fireAndForget([]() -> QCoro::Task<void> {
        throw PGeneralException(QStringLiteral("y"));
        co_return;
    }());
    // The previous handler goes back last, so later tests start with the handler they had before.
    PAsync::setUncaughtErrorHandler(previous);
    // Reaching this line is the test: nothing escaped.
}

void TestAsync::withTimeoutPassesAResultInTime()
{
    PPromise<int> gate;
    auto task = PAsync::withTimeout(
        [](PSharedFuture<int> future) -> QCoro::Task<int> { co_return co_await future; }(gate.future()), 10s,
        QStringLiteral("slow"));
    // The gate completes well within the 10 s limit, so the inner value 42 comes through.
    gate.complete(42);
    QCOMPARE(PTestWait::result(task), 42);

    // A failure in time passes through unchanged.
    auto failing = PAsync::withTimeout(
        []() -> QCoro::Task<int> {
            co_await PAsync::delay(1ms);
            throw PSocketException(QStringLiteral("down"));
        }(),
        10s, QStringLiteral("slow"));
    QVERIFY_THROWS_EXCEPTION(PSocketException, PTestWait::result(failing));
}

void TestAsync::withTimeoutFailsWithTimeoutException()
{
    PPromise<int> never;
    // The message passed to withTimeout becomes the exception's message, and the limit its
    // durationMs: 20 for 20 ms.
    auto task = PAsync::withTimeout(
        [](PSharedFuture<int> future) -> QCoro::Task<int> { co_return co_await future; }(never.future()), 20ms,
        QStringLiteral("Loading restaurants timed out"));
    try {
        PTestWait::result(task);
        QFAIL("expected a time-out");
    } catch (const PTimeoutException &timeout) {
        QCOMPARE(timeout.message(), QStringLiteral("Loading restaurants timed out"));
        QCOMPARE(timeout.durationMs(), 20);
    }

    // A void task times out the same way, here with a 1 ms limit.
    auto voidTask = PAsync::withTimeout(
        [](PSharedFuture<int> future) -> QCoro::Task<void> { co_await future; }(never.future()), 1ms,
        QStringLiteral("void"));
    QVERIFY_THROWS_EXCEPTION(PTimeoutException, PTestWait::result(voidTask));
}

void TestAsync::withTimeoutDoesNotCancelTheInnerTask()
{
    UncaughtErrors errors;
    PPromise<int> gate;
    bool innerFinished = false;
    auto task = PAsync::withTimeout(
        [](PSharedFuture<int> future, bool *finished) -> QCoro::Task<int> {
            const int value = co_await future;
            *finished = true;
            co_return value;
        }(gate.future(), &innerFinished),
        1ms, QStringLiteral("late"));
    // After the 1 ms timeout the inner coroutine is still suspended on the gate and not destroyed;
    // completing the gate later runs its remaining lines.
    QVERIFY_THROWS_EXCEPTION(PTimeoutException, PTestWait::result(task));
    QVERIFY(!innerFinished);

    gate.complete(7); // the inner task is still running and finishes now
    QVERIFY(innerFinished);
    // A late success reports nothing to the uncaught-error handler.
    QCOMPARE(errors.count(), 0);
}

void TestAsync::withTimeoutSwallowsALateFailure()
{
    UncaughtErrors errors;
    PPromise<int> gate;
    auto task = PAsync::withTimeout(
        [](PSharedFuture<int> future) -> QCoro::Task<int> { co_return co_await future; }(gate.future()), 1ms,
        QStringLiteral("late"));
    QVERIFY_THROWS_EXCEPTION(PTimeoutException, PTestWait::result(task));
    // A failure after the timeout is dropped: processEvents gives any queued report a chance to
    // run, and none reaches the handler.
    gate.fail(PSocketException(QStringLiteral("too late")));
    QCoreApplication::processEvents();
    QCOMPARE(errors.count(), 0);
}

void TestAsync::delayResumesFromTheEventLoop()
{
    bool resumed = false;
    auto task = [](bool *flag) -> QCoro::Task<void> {
        co_await PAsync::delay(0ms);
        *flag = true;
    }(&resumed);
    // Even a zero delay suspends, so the flag is still false right after the coroutine starts.
    QVERIFY(!resumed); // not synchronously
    PTestWait::result(task);
    QVERIFY(resumed);
}

P_TEST_GUILESS_MAIN(TestAsync)
#include "test_async.moc"
