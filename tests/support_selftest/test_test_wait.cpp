#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QTest>
#include <QTimer>

#include <QCoro/QCoroSignal>

// Tells a task to end (QTimer's own timeout carries a private argument that an awaited signal
// binds by reference).
class WaitEnd : public QObject
{
    Q_OBJECT

signals:
    void reached();
};

namespace {

// A task that ends when `timer` fires, and says so.
QCoro::Task<int> endsWith(QTimer *timer, bool *ended)
{
    WaitEnd end;
    QObject::connect(timer, &QTimer::timeout, &end, &WaitEnd::reached);
    co_await qCoro(&end, &WaitEnd::reached);
    *ended = true;
    co_return 7;
}

} // namespace

// The waits' limits: settle hands back when the limit runs out, with the task still running;
// settleToItsEnd reports the same failure but returns only once the task has ended, so a test may
// destroy what the task uses next.
class TestTestWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aLimitThatRunsOutFailsTheCheck_data()
    {
        QTest::addColumn<bool>("toItsEnd");
        QTest::newRow("settle") << false;
        QTest::newRow("settleToItsEnd") << true;
    }

    void aLimitThatRunsOutFailsTheCheck()
    {
        QFETCH(bool, toItsEnd);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(300);
        bool ended = false;
        const auto settled = toItsEnd ? PTestWait::settleToItsEnd(endsWith(&timer, &ended), std::chrono::milliseconds(20))
                                      : PTestWait::settle(endsWith(&timer, &ended), std::chrono::milliseconds(20));
        QVERIFY(!settled.done);
        QVERIFY(!settled.succeeded());
        QCOMPARE(ended, toItsEnd);
        QTRY_VERIFY(ended);
    }

    void aTaskWithinTheLimitGivesItsValue()
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        bool ended = false;
        const auto settled = PTestWait::settleToItsEnd(endsWith(&timer, &ended));
        QVERIFY(settled.succeeded());
        QCOMPARE(*settled.value, 7);
    }
};

P_TEST_MAIN(TestTestWait)
#include "test_test_wait.moc"
