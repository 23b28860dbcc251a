#include "heap_release.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <malloc.h>

namespace {

constexpr int heapTrimThreshold = 64 * 1024 * 1024;

// The worker threads' turns in a release: each waits until all have arrived (so that every thread takes one turn,
// and no thread two while another takes none), for a short time at most.
class ReleaseTurns
{
public:
    explicit ReleaseTurns(int threads)
        : m_threads(threads)
    {
    }

    void arriveAndWait()
    {
        std::unique_lock lock(m_mutex);
        if (++m_arrived >= m_threads)
            m_allArrived.notify_all();
        else
            m_allArrived.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_arrived >= m_threads; });
    }

    // True for the last thread to leave.
    bool leave()
    {
        std::lock_guard lock(m_mutex);
        return ++m_left == m_threads;
    }

private:
    const int m_threads;
    std::mutex m_mutex;
    std::condition_variable m_allArrived;
    int m_arrived = 0;
    int m_left = 0;
};

}

void PHeapRelease::configure()
{
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, heapTrimThreshold);
}

PHeapRelease::PHeapRelease(QThreadPool& pool, QObject* parent)
    : QObject(parent)
    , m_pool(pool)
{
}

void PHeapRelease::noteWorkerThread()
{
    thread_local const PHeapRelease* notedBy = nullptr;
    if (notedBy != this) {
        notedBy = this;
        ++m_workerThreads;
    }
}

void PHeapRelease::release()
{
    if (m_releasing)
        return;
    const int threads = m_workerThreads.load();
    if (threads == 0) {
        ::malloc_trim(0);
        return;
    }
    m_releasing = true;
    // Until every turn is taken, a free of 64 KiB or more returns the whole free top of its heap.
    ::mallopt(M_TRIM_THRESHOLD, 0);
    const auto turns = std::make_shared<ReleaseTurns>(threads);
    for (int i = 0; i < threads; ++i) {
        m_pool.start([this, turns] {
            turns->arriveAndWait();
            // A block this thread's heap hands out (below the mapping threshold, so it is no mapping of its own)
            // and takes back: large enough that its free returns the heap's top. The write keeps the compiler from
            // leaving the pair out.
            auto* block = static_cast<volatile char*>(::malloc(256 * 1024));
            if (block) {
                block[0] = 0;
                ::free(const_cast<char*>(block));
            }
            if (turns->leave())
                QMetaObject::invokeMethod(this, &PHeapRelease::finish, Qt::QueuedConnection);
        });
    }
}

void PHeapRelease::finish()
{
    ::mallopt(M_TRIM_THRESHOLD, heapTrimThreshold);
    ::malloc_trim(0);
    m_releasing = false;
}
