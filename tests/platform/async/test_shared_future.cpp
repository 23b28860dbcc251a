/*
 * Tests a promise and its shared futures. Any number of coroutines may await one future. They are
 * resumed synchronously, in the order they began waiting, when the promise completes or fails. A
 * future that has already settled hands its stored value or error to later awaiters at once.
 * Further tests check that a promise settles only once, that void futures and the ready/failed
 * factories work, and that awaiting a default-constructed future throws PStateError.
 */
#include "platform/async/shared_future.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include "support/test_main.h"
#include "tests/support/test_wait.h"

namespace {

// Logs "name=value" or "name!message". Catching PException keeps a failed future inside the
// detached coroutine, so value and error cases can both be checked as log lines.
QCoro::Task<void> awaitInto(PSharedFuture<QString> future, QStringList *log, QString name)
{
    try {
        const QString value = co_await future;
        log->append(name + QLatin1Char('=') + value);
    } catch (const PException &error) {
        log->append(name + QLatin1Char('!') + error.message());
    }
}

} // namespace

class TestSharedFuture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyAwaiterGetsTheValueInOrder();
    void lateAwaiterGetsTheValueAtOnce();
    void everyAwaiterGetsTheError();
    void completesOnlyOnce();
    void voidFuture();
    void readyAndFailedFutures();
    void emptyFutureThrowsStateError();
};

void TestSharedFuture::everyAwaiterGetsTheValueInOrder()
{
    PPromise<QString> promise;
    QStringList log;
    // The three awaiters start now and suspend, because the promise has not settled; the log stays
    // empty until complete() below.
    awaitInto(promise.future(), &log, QStringLiteral("a"));
    awaitInto(promise.future(), &log, QStringLiteral("b"));
    awaitInto(promise.future(), &log, QStringLiteral("c"));
    QVERIFY(log.isEmpty());
    QVERIFY(!promise.isCompleted());

    // complete() resumes the waiting coroutines inside this call, so the log is checked right
    // after without running the event loop.
    promise.complete(QStringLiteral("v"));

    // Resumed synchronously, in the order they started waiting.
    QCOMPARE(log, (QStringList{QStringLiteral("a=v"), QStringLiteral("b=v"), QStringLiteral("c=v")}));
    QVERIFY(promise.isCompleted());
    QVERIFY(promise.future().hasValue());
    QCOMPARE(promise.future().value(), QStringLiteral("v"));
}

void TestSharedFuture::lateAwaiterGetsTheValueAtOnce()
{
    PPromise<QString> promise;
    const PSharedFuture<QString> future = promise.future();
    promise.complete(QStringLiteral("early"));

    QStringList log;
    // The future has already settled, so awaitInto does not suspend and the line is logged before
    // the call returns.
    awaitInto(future, &log, QStringLiteral("late"));
    QCOMPARE(log, QStringList{QStringLiteral("late=early")});
    // And again: a shared future can be awaited any number of times.
    QCOMPARE(PTestWait::result(future), QStringLiteral("early"));
}

void TestSharedFuture::everyAwaiterGetsTheError()
{
    PPromise<QString> promise;
    QStringList log;
    awaitInto(promise.future(), &log, QStringLiteral("a"));
    awaitInto(promise.future(), &log, QStringLiteral("b"));

    // One failure is delivered to both waiting coroutines, in the order they began waiting.
    promise.fail(PGeneralException(QStringLiteral("boom")));

    QCOMPARE(log, (QStringList{QStringLiteral("a!boom"), QStringLiteral("b!boom")}));
    // An awaiter arriving after the failure gets the stored error at once; the future then reports
    // an error and no value.
    awaitInto(promise.future(), &log, QStringLiteral("late"));
    QCOMPARE(log.last(), QStringLiteral("late!boom"));
    QVERIFY(promise.future().hasError());
    QVERIFY(!promise.future().hasValue());
}

void TestSharedFuture::completesOnlyOnce()
{
    PPromise<int> promise;
    // Only the first settlement counts: tryComplete returns true once. Later tryComplete and
    // tryFail return false, while complete and fail throw PStateError. The value stays 1.
    QVERIFY(promise.tryComplete(1));
    QVERIFY(!promise.tryComplete(2));
    QVERIFY(!promise.tryFail(std::make_exception_ptr(PGeneralException(QStringLiteral("x")))));
    QVERIFY_THROWS_EXCEPTION(PStateError, promise.complete(3));
    QVERIFY_THROWS_EXCEPTION(PStateError, promise.fail(PGeneralException(QStringLiteral("y"))));
    QCOMPARE(promise.future().value(), 1);
}

void TestSharedFuture::voidFuture()
{
    PPromise<void> promise;
    int resumed = 0;
    // Counts resumptions; a void future carries no value, so resuming is the only observable
    // effect.
    auto waiter = [](PSharedFuture<void> future, int *counter) -> QCoro::Task<void> {
        co_await future;
        ++*counter;
    };
    waiter(promise.future(), &resumed);
    waiter(promise.future(), &resumed);
    QCOMPARE(resumed, 0);
    promise.complete();
    QCOMPARE(resumed, 2);
    // A third waiter, started after completion, resumes at once: the count goes from 2 to 3.
    waiter(promise.future(), &resumed);
    QCOMPARE(resumed, 3);
}

void TestSharedFuture::readyAndFailedFutures()
{
    // ready() and failed() build futures that are settled from the start, with no promise behind
    // them.
    QCOMPARE(PTestWait::result(PSharedFuture<int>::ready(5)), 5);
    const auto failed = PSharedFuture<int>::failed(std::make_exception_ptr(PGeneralException(QStringLiteral("no"))));
    QVERIFY(failed.isFinished());
    QVERIFY_THROWS_EXCEPTION(PGeneralException, PTestWait::result(failed));
}

void TestSharedFuture::emptyFutureThrowsStateError()
{
    // A default-constructed future is not valid, and awaiting it fails with PStateError.
    const PSharedFuture<int> empty;
    QVERIFY(!empty.isValid());
    QVERIFY_THROWS_EXCEPTION(PStateError, PTestWait::result(empty));
}

P_TEST_GUILESS_MAIN(TestSharedFuture)
#include "test_shared_future.moc"
