#pragma once

#include <QObject>

#include <atomic>

class QThreadPool;

// When the server's memory goes back to the system. glibc gives each thread that allocates at the same time as
// others a heap of its own (an arena; a single heap for all made every thread wait for its lock under load), and
// at a free it returns only the free space at the top of that heap, beyond a threshold. Returning it at every
// free costs each request its page faults again, so the threshold is high (see configure()), and the server
// gives back everything at one moment instead, when it has gone idle: release() lowers the threshold, has every
// worker thread free a block of its own heap (which returns that heap's top), and then calls malloc_trim, which
// returns the free pages inside every heap and the main heap's top.
class PHeapRelease : public QObject
{
    Q_OBJECT

public:
    // The allocation settings, set once at start before any thread: blocks below 32 MiB (request bodies of up to
    // 10 MiB, answers of a page of 1 000 rows) come from the heaps rather than being mapped and unmapped each, and
    // a free returns a heap's top only beyond 64 MiB.
    static void configure();

    explicit PHeapRelease(QThreadPool& pool, QObject* parent = nullptr);

    // Call at the start of every task of the pool: counts the pool's threads.
    void noteWorkerThread();
    // Gives the free memory of every heap back to the system, once the pool's threads have each taken a turn
    // (call when the pool has nothing to do; a release under way is not started again).
    void release();

private:
    void finish();

    QThreadPool& m_pool;
    std::atomic<int> m_workerThreads{0};
    bool m_releasing = false;
};
