#pragma once

#include "platform/async/shared_future.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs asynchronous operations strictly one after another, in the order run() was called
// (locale changes, settings writes, design saves). An operation starts only when every earlier
// one has finished, successfully or not, and its caller has received the result: the next
// operation starts on the following event-loop turn. A failure reaches only its own caller and
// the chain goes on with the next operation. When the chain is idle, run() starts the operation
// at once.
//
//     PSerialChain m_writes;
//     co_await m_writes.run([this, value]() -> QCoro::Task<void> { co_await write(value); });
//
// The chain may be destroyed while operations are queued: they still run in order. Main thread
// only.
class PSerialChain
{
public:
    PSerialChain();

    // `operation` is any callable returning QCoro::Task<T>; it is called when its turn comes and
    // kept alive until its task has finished. The returned task gives the operation's result.
    template<typename F>
    auto run(F operation) -> std::invoke_result_t<F &>
    {
        using TaskType = std::invoke_result_t<F &>;
        using T = typename TaskType::value_type;
        PPromise<void> finished;
        PSharedFuture<void> previous = std::exchange(m_state->tail, finished.future());
        ++m_state->pending;
        return runAfter<T>(m_state, std::move(previous), std::move(finished), std::move(operation));
    }

    // Operations queued or running.
    int pendingCount() const { return m_state->pending; }
    bool isIdle() const { return m_state->pending == 0; }

private:
    struct State
    {
        PSharedFuture<void> tail = PSharedFuture<void>::ready();
        int pending = 0;
    };

    template<typename T, typename F>
    static QCoro::Task<T> runAfter(std::shared_ptr<State> state, PSharedFuture<void> previous, PPromise<void> finished,
                                   F operation)
    {
        co_await previous; // links of the chain complete, they never fail

        std::exception_ptr error;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await operation();
            } catch (...) {
                error = std::current_exception();
            }
            --state->pending;
            releaseNext(std::move(finished));
            if (error)
                std::rethrow_exception(error);
        } else {
            std::optional<T> result;
            try {
                result.emplace(co_await operation());
            } catch (...) {
                error = std::current_exception();
            }
            --state->pending;
            releaseNext(std::move(finished));
            if (error)
                std::rethrow_exception(error);
            co_return std::move(*result);
        }
    }

    // Lets the next operation start once this one's caller has been resumed.
    static void releaseNext(PPromise<void> finished);

    std::shared_ptr<State> m_state;
};
