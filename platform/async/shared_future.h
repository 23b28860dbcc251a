#pragma once

#include "platform/errors/exceptions.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// A result that several parties wait for. A QCoro::Task can be awaited only once; a
// PSharedFuture can be awaited any number of times, also after it completed, and every
// awaiter receives (a copy of) the same value or the same exception.
//
// The completing side is a PPromise; both are cheap handles to one shared state:
//
//     PPromise<QString> promise;
//     PSharedFuture<QString> future = promise.future();
//     ... co_await future ...             // any number of coroutines, before or after completion
//     promise.complete(QStringLiteral("done"));
//
// A promise completes once. complete()/fail() on a completed promise throw PStateError;
// tryComplete()/tryFail() report whether they won instead. Awaiters waiting at completion are
// resumed synchronously, in the order they started waiting, before complete() returns.
// A promise that is never completed leaves its awaiters suspended. Main thread only.

namespace PAsync::detail {

struct Unit
{
    bool operator==(const Unit &) const = default;
};

template<typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, Unit, T>;

template<typename T>
struct SharedFutureState
{
    std::variant<std::monostate, StoredValue<T>, std::exception_ptr> result;
    std::vector<std::coroutine_handle<>> waiters;

    bool isFinished() const { return result.index() != 0; }

    void resumeWaiters()
    {
        auto waiting = std::exchange(waiters, {});
        for (auto handle : waiting)
            handle.resume();
    }
};

} // namespace PAsync::detail

template<typename T>
class PPromise;

template<typename T>
class PSharedFuture
{
public:
    using Value = PAsync::detail::StoredValue<T>;

    // An empty future: awaiting it throws PStateError. Futures come from a PPromise or from
    // ready()/failed().
    PSharedFuture() = default;

    // An already completed future (no argument for PSharedFuture<void>).
    static PSharedFuture ready(Value value = {})
    {
        PSharedFuture future(std::make_shared<PAsync::detail::SharedFutureState<T>>());
        future.m_state->result.template emplace<1>(std::move(value));
        return future;
    }

    static PSharedFuture failed(std::exception_ptr error)
    {
        PSharedFuture future(std::make_shared<PAsync::detail::SharedFutureState<T>>());
        future.m_state->result.template emplace<2>(std::move(error));
        return future;
    }

    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const { return m_state && m_state->isFinished(); }
    bool hasValue() const { return m_state && m_state->result.index() == 1; }
    bool hasError() const { return m_state && m_state->result.index() == 2; }

    // Valid only when hasValue().
    const Value &value() const { return std::get<1>(m_state->result); }
    // nullptr unless hasError().
    std::exception_ptr error() const { return hasError() ? std::get<2>(m_state->result) : nullptr; }

    // Two handles are equal when they share one state.
    bool operator==(const PSharedFuture &other) const { return m_state == other.m_state; }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<PAsync::detail::SharedFutureState<T>> state)
            : m_state(std::move(state))
        {
        }

        bool await_ready() const noexcept { return !m_state || m_state->isFinished(); }
        void await_suspend(std::coroutine_handle<> awaiting) { m_state->waiters.push_back(awaiting); }
        T await_resume() const
        {
            if (!m_state)
                throw PStateError(QStringLiteral("Awaited an empty PSharedFuture"));
            if (m_state->result.index() == 2)
                std::rethrow_exception(std::get<2>(m_state->result));
            if constexpr (!std::is_void_v<T>)
                return std::get<1>(m_state->result);
        }

    private:
        std::shared_ptr<PAsync::detail::SharedFutureState<T>> m_state;
    };

    Awaiter operator co_await() const noexcept { return Awaiter(m_state); }

private:
    friend class PPromise<T>;
    explicit PSharedFuture(std::shared_ptr<PAsync::detail::SharedFutureState<T>> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<PAsync::detail::SharedFutureState<T>> m_state;
};

template<typename T>
class PPromise
{
public:
    using Value = PAsync::detail::StoredValue<T>;

    PPromise()
        : m_state(std::make_shared<PAsync::detail::SharedFutureState<T>>())
    {
    }

    PSharedFuture<T> future() const { return PSharedFuture<T>(m_state); }
    bool isCompleted() const { return m_state->isFinished(); }

    // Completes with a value (no argument for PPromise<void>).
    template<typename... Args>
    void complete(Args &&...value)
    {
        if (!tryComplete(std::forward<Args>(value)...))
            throw PStateError(QStringLiteral("Future already completed"));
    }

    void fail(std::exception_ptr error)
    {
        if (!tryFail(std::move(error)))
            throw PStateError(QStringLiteral("Future already completed"));
    }

    template<typename E>
        requires std::is_base_of_v<std::exception, std::decay_t<E>>
    void fail(E &&error)
    {
        fail(std::make_exception_ptr(std::forward<E>(error)));
    }

    template<typename... Args>
    bool tryComplete(Args &&...value)
    {
        if (m_state->isFinished())
            return false;
        const auto state = m_state; // the waiters may drop every other handle
        state->result.template emplace<1>(std::forward<Args>(value)...);
        state->resumeWaiters();
        return true;
    }

    bool tryFail(std::exception_ptr error)
    {
        if (m_state->isFinished())
            return false;
        if (!error)
            error = std::make_exception_ptr(PStateError(QStringLiteral("Future failed without an error")));
        const auto state = m_state;
        state->result.template emplace<2>(std::move(error));
        state->resumeWaiters();
        return true;
    }

private:
    std::shared_ptr<PAsync::detail::SharedFutureState<T>> m_state;
};
