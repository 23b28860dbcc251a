#pragma once

#include "platform/errors/exceptions.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <type_traits>

// Waits in a nested event loop for a task or another awaitable and returns its result or
// rethrows its failure (QCoro 0.8's waitFor never returns when the awaited task throws).
// Gives up with PStateError after `limit`, so a broken test fails instead of hanging. Tests only.
namespace TestWait {

template<typename Awaitable>
auto syncWait(Awaitable &&awaitable, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    using T = QCoro::detail::awaitable_return_type_t<std::remove_cvref_t<Awaitable>>;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    QEventLoop loop;
    std::optional<Stored> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::forward<Awaitable>(awaitable);
                result.emplace(true);
            } else {
                result.emplace(co_await std::forward<Awaitable>(awaitable));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner();
    if (!done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(limit);
        loop.exec();
    }
    if (!done)
        throw PStateError(QStringLiteral("syncWait: gave up waiting"));
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace TestWait
