#include "platform/async/ordered_folds.h"
#include "platform/errors/exceptions.h"

#include <QTest>

#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <atomic>

namespace {

using Folds = POrderedFolds<int, int>;

// Feeds items 0 .. count-1 and waits for all; the fold of item i takes longer the smaller i is, so
// the workers finish in the reverse order.
QCoro::Task<void> feed(Folds &folds, int count)
{
    for (int item = 0; item < count; ++item)
        co_await folds.add(item);
    co_await folds.finish();
}

// Counts the folds running at once and remembers the most.
struct Overlap
{
    std::atomic<int> now{0};
    std::atomic<int> most{0};

    void enter()
    {
        const int running = ++now;
        int seen = most.load();
        while (running > seen && !most.compare_exchange_weak(seen, running)) {
        }
    }
    void leave() { --now; }
};

} // namespace

class TestOrderedFolds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resultsAreMergedInItemOrder_data()
    {
        QTest::addColumn<int>("maxRunning");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("more than items") << 32;
    }

    void resultsAreMergedInItemOrder()
    {
        QFETCH(int, maxRunning);
        constexpr int count = 12;
        auto overlap = std::make_shared<Overlap>();
        QList<int> merged;
        Folds folds(
            [overlap](const int &item) {
                overlap->enter();
                QThread::msleep(2 * (count - item));
                overlap->leave();
                return item * 10;
            },
            [&merged](int partial) { merged.append(partial); }, maxRunning);

        P_AWAIT_DONE(feed(folds, count));

        QList<int> expected;
        for (int item = 0; item < count; ++item)
            expected.append(item * 10);
        QCOMPARE(merged, expected);
        QVERIFY2(overlap->most <= maxRunning, QByteArray::number(overlap->most.load()));
        if (maxRunning > 1 && QThreadPool::globalInstance()->maxThreadCount() > 1)
            QVERIFY(overlap->most > 1);
    }

    // A failing item stops the merging where it stands: what came before is merged, nothing after.
    void aFailureIsThrownInItemOrder()
    {
        QList<int> merged;
        Folds folds(
            [](const int &item) {
                if (item == 4)
                    throw PFormatException(QStringLiteral("item 4 does not read"));
                QThread::msleep(item == 5 ? 0 : 3);
                return item;
            },
            [&merged](int partial) { merged.append(partial); }, 3);

        P_AWAIT_FAILURE(failed, feed(folds, 8));
        QVERIFY_THROWS_EXCEPTION(PFormatException, std::rethrow_exception(failedSettled.error));
        QCOMPARE(merged, (QList<int>{0, 1, 2, 3}));
    }
};

P_TEST_GUILESS_MAIN(TestOrderedFolds)
#include "test_ordered_folds.moc"
