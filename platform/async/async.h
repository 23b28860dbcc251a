#pragma once

#include "platform/async/shared_future.h"
#include "platform/errors/exceptions.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>

// Helpers for coroutines (QCoro tasks start eagerly and run on the main thread's event loop).
namespace PAsync {

// ---- uncaught errors ------------------------------------------------------------------------

// Receives every failure of work nobody awaits (fireAndForget, listener callbacks of the state
// container, ...). The default handler writes a warning with the failure's text form.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;

// Installs a process-wide handler (an empty one restores the default) and returns the previous
// one, so a test can put it back.
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
// Hands an error to the handler. Never throws: a handler that throws is reported with a warning.
void reportUncaughtError(std::exception_ptr error) noexcept;

namespace detail {
template<typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}
} // namespace detail

// Lets a task run to its end without anyone awaiting it. Its failure goes to the uncaught-error
// handler; nothing escapes into the event loop.
template<typename T>
void fireAndForget(QCoro::Task<T> task)
{
    detail::runDetached(std::move(task));
}

// ---- time ---------------------------------------------------------------------------------

// Resumes after the given time (a single-shot timer on the event loop).
QCoro::Task<void> delay(std::chrono::milliseconds duration);

namespace detail {
template<typename T>
QCoro::Task<void> settleFrom(QCoro::Task<T> task, PPromise<T> race)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            race.tryComplete();
        } else {
            race.tryComplete(co_await task);
        }
    } catch (...) {
        // A failure after the time-out lands here too and is dropped with the race lost.
        race.tryFail(std::current_exception());
    }
}
} // namespace detail

// Waits for `task` at most `timeout`. When the time runs out first, the returned task fails with
// PTimeoutException(message, timeout). The inner task is NOT cancelled: it keeps running, and its
// later result or failure is dropped.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout, QString message)
{
    PPromise<T> race;
    detail::settleFrom(std::move(task), race);

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [race, message, timeout]() mutable {
        race.tryFail(std::make_exception_ptr(PTimeoutException(message, timeout.count())));
    });
    if (!race.isCompleted())
        timer.start(timeout);

    if constexpr (std::is_void_v<T>)
        co_await race.future();
    else
        co_return co_await race.future();
}

} // namespace PAsync
