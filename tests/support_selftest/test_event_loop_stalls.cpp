#include "support/test_main.h"
#include "tests/support/event_loop_stalls.h"

#include <QTest>
#include <QThread>

#include <ctime>

// The event loop's stalls as the tests count them: what holds the thread counts, whether it blocks
// or computes; a loop that turns freely shows none.
class TestEventLoopStalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blockedThreadCounts()
    {
        const PEventLoopStalls stalls;
        QTest::qWait(20);
        QThread::msleep(150); // the thread blocked, as in a call that does not return
        QTest::qWait(20);
        QVERIFY2(stalls.longestMs() >= 140, qPrintable(QString::number(stalls.longestMs())));
    }

    void busyThreadCounts()
    {
        const PEventLoopStalls stalls;
        QTest::qWait(20);
        // 150 ms on a processor, however long a loaded machine makes it take.
        const auto onProcessor = [] {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        };
        const qint64 start = onProcessor();
        volatile quint64 sum = 0;
        while (onProcessor() - start < 150)
            sum = sum + 1;
        QTest::qWait(20);
        QVERIFY2(stalls.longestMs() >= 140, qPrintable(QString::number(stalls.longestMs())));
    }

    void freeLoopShowsNone()
    {
        const PEventLoopStalls stalls;
        QTest::qWait(200); // a fixed wait: the loop turns all along (Qt's wait sleeps 10 ms at a time)
        QVERIFY2(stalls.longestMs() < 50, qPrintable(QString::number(stalls.longestMs())));
    }
};

P_TEST_GUILESS_MAIN(TestEventLoopStalls)
#include "test_event_loop_stalls.moc"
