#pragma once

// Notifiers and build gates the state container's tests share.

#include "platform/async/shared_future.h"
#include "platform/state/state.h"

#include <QList>

#include <QCoro/QCoroTask>

namespace PStateTest {

// A synchronous notifier that starts at 0.
class CounterNotifier : public Notifier<int>
{
public:
    int build() override { return 0; }
};

// Each build takes the next gate; the test completes them in any order.
struct Gates
{
    QList<PPromise<int>> promises;

    QCoro::Task<int> next()
    {
        PPromise<int> gate;
        promises << gate;
        co_return co_await gate.future();
    }
    int size() const { return int(promises.size()); }
    PPromise<int> &operator[](int index) { return promises[index]; }
};

} // namespace PStateTest
