/*
 * Checks PAliveGuard and PAliveToken, a guard and the tokens that report whether it still lives. A
 * token dies with its guard or with the guard's reset(), and a copied or assigned guard hands out
 * tokens of its own. Loader shows the use they are for: a coroutine keeps a token across co_await
 * and uses it to learn whether its object is gone.
 */
#include "platform/async/alive_guard.h"
#include "platform/async/shared_future.h"
#include "support/test_main.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {

// A non-QObject that awaits and must not touch itself once destroyed.
class Loader
{
public:
    explicit Loader(int *writes)
        : m_writes(writes)
    {
    }

    QCoro::Task<void> load(PSharedFuture<int> rows)
    {
        // The token is taken before suspending; after resuming, only the token is read, because
        // the members of a destroyed Loader must not be touched.
        const PAliveToken alive = m_alive.token();
        const int value = co_await rows;
        // alive turns false once the Loader's guard is destroyed, so the coroutine returns without
        // writing m_value or counting a write.
        if (!alive)
            co_return;
        m_value = value;
        ++*m_writes;
    }

    int value() const { return m_value; }

private:
    int *m_writes;
    int m_value = 0;
    PAliveGuard m_alive;
};

} // namespace

class TestAliveGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenExpiresWithItsGuard();
    void copiesHaveGuardsOfTheirOwn();
    void resetExpiresOutstandingTokens();
    void coroutineStopsAfterItsObjectIsDestroyed();
};

void TestAliveGuard::tokenExpiresWithItsGuard()
{
    QVERIFY(!PAliveToken().isAlive());
    PAliveToken token;
    {
        PAliveGuard guard;
        token = guard.token();
        QVERIFY(token.isAlive());
        QVERIFY(bool(token));
    }
    QVERIFY(!token.isAlive());
    QVERIFY(!token);
}

void TestAliveGuard::copiesHaveGuardsOfTheirOwn()
{
    auto original = std::make_unique<PAliveGuard>();
    const PAliveToken fromOriginal = original->token();
    // Neither copy construction nor assignment shares the original's liveness: after the original
    // is deleted, its token dies while the tokens of the copy and of the assigned guard stay
    // alive.
    PAliveGuard copy(*original);
    const PAliveToken fromCopy = copy.token();
    PAliveGuard assigned;
    const PAliveToken fromAssigned = assigned.token();
    assigned = *original;

    original.reset();
    QVERIFY(!fromOriginal.isAlive());
    QVERIFY(fromCopy.isAlive());
    QVERIFY(fromAssigned.isAlive());
}

void TestAliveGuard::resetExpiresOutstandingTokens()
{
    PAliveGuard guard;
    const PAliveToken before = guard.token();
    // reset() kills the tokens already given out while the guard goes on handing out live ones.
    guard.reset();
    QVERIFY(!before.isAlive());
    QVERIFY(guard.token().isAlive());
}

void TestAliveGuard::coroutineStopsAfterItsObjectIsDestroyed()
{
    int writes = 0;
    PPromise<int> first;
    PPromise<int> second;

    Loader kept(&writes);
    kept.load(first.future());
    auto destroyed = std::make_unique<Loader>(&writes);
    destroyed->load(second.future());
    // The Loader is deleted while its coroutine waits on second, so completing second later
    // resumes a coroutine whose token reports dead.
    destroyed.reset();

    first.complete(1);
    second.complete(2); // resumes a coroutine whose object is gone: it must end silently
    QCOMPARE(kept.value(), 1);
    // One write in total: only kept's coroutine got past its alive check.
    QCOMPARE(writes, 1);
}

P_TEST_GUILESS_MAIN(TestAliveGuard)
#include "test_alive_guard.moc"
