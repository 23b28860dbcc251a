#pragma once

#include "platform/async/worker.h"

#include <QThread>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>

// Folds a stream of items (pages of rows, say) on the thread pool, several at a time, and merges
// their partial results on the calling thread in the order the items came, so the outcome never
// depends on which worker finished first. At most maxRunning folds run at once: add() waits for the
// oldest before starting another, which bounds what the items and partial results hold in memory.
//
// A fold's failure is thrown by the add() or finish() that reaches it, in item order; folds still
// running then finish on their own and their results are dropped. The object must outlive the
// awaits of its add() and finish().
template<typename Item, typename Partial>
class POrderedFolds
{
public:
    using Fold = std::function<Partial(const Item &item)>;
    using Merge = std::function<void(Partial partial)>;

    POrderedFolds(Fold fold, Merge merge, int maxRunning)
        : m_fold(std::move(fold))
        , m_merge(std::move(merge))
        , m_maxRunning(std::max(1, maxRunning))
    {
    }
    POrderedFolds(Fold fold, Merge merge)
        : POrderedFolds(std::move(fold), std::move(merge), QThread::idealThreadCount())
    {
    }

    POrderedFolds(const POrderedFolds &) = delete;
    POrderedFolds &operator=(const POrderedFolds &) = delete;

    QCoro::Task<> add(Item item)
    {
        while (m_running.size() >= size_t(m_maxRunning))
            co_await mergeOldest();
        m_running.push_back(PWorker::run([fold = m_fold, item = std::move(item)] { return fold(item); }));
    }

    // Waits for every fold started and merges its result.
    QCoro::Task<> finish()
    {
        while (!m_running.empty())
            co_await mergeOldest();
    }

private:
    QCoro::Task<> mergeOldest()
    {
        QCoro::Task<Partial> oldest = std::move(m_running.front());
        m_running.pop_front();
        Partial partial = co_await std::move(oldest);
        m_merge(std::move(partial));
    }

    Fold m_fold;
    Merge m_merge;
    int m_maxRunning;
    std::deque<QCoro::Task<Partial>> m_running;
};
