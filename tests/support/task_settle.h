#pragma once

#include "platform/errors/exceptions.h"

#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Runs the event loop until a task has settled (at most timeoutMs) and hands back its value or its
// failure. QCoro::waitFor never returns when the task throws; this does.
namespace PTaskSettle {

template<typename T>
struct Settled
{
    // The value of a task that succeeded (a bool stand-in for Task<void>).
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

namespace detail {
template<typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Settled<T>> outcome,
                          std::shared_ptr<QEventLoop *> loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (*loop)
        (*loop)->quit();
}
} // namespace detail

template<typename T>
Settled<T> settle(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto outcome = std::make_shared<Settled<T>>();
    auto loop = std::make_shared<QEventLoop *>(nullptr);
    auto running = detail::collect(std::move(task), outcome, loop);
    if (!outcome->done) {
        QEventLoop eventLoop;
        *loop = &eventLoop;
        QTimer::singleShot(timeoutMs, &eventLoop, &QEventLoop::quit);
        eventLoop.exec();
        *loop = nullptr;
    }
    if (!outcome->done)
        outcome->error = std::make_exception_ptr(PStateError(QStringLiteral("the task did not settle in time")));
    return *outcome;
}

} // namespace PTaskSettle
