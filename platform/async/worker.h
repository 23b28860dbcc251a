#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs heavy work (rendering, encoding, parsing pages) on the global thread pool and hands its value
// or its exception back to the awaiting coroutine on the UI thread, so the UI thread never blocks.
namespace PWorker {

template<typename Function>
auto run(Function function) -> QCoro::Task<std::invoke_result_t<Function>>
{
    using Result = std::invoke_result_t<Function>;
    struct Outcome
    {
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    QFuture<void> work = QtConcurrent::run(QThreadPool::globalInstance(), [outcome, function = std::move(function)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                function();
                outcome->value = true;
            } else {
                outcome->value.emplace(function());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    co_await work;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return Result(std::move(*outcome->value));
}

} // namespace PWorker
