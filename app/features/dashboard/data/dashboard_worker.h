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

// Runs a parse of backend pages on the global thread pool and hands its value or its exception
// back to the awaiting coroutine on the UI thread.
namespace PDashboardWorker {

template<typename Function>
auto run(Function function) -> QCoro::Task<std::invoke_result_t<Function>>
{
    using Result = std::invoke_result_t<Function>;
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    QFuture<void> work = QtConcurrent::run(QThreadPool::globalInstance(), [outcome, function = std::move(function)]() mutable {
        try {
            outcome->value.emplace(function());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    co_await work;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return Result(std::move(*outcome->value));
}

} // namespace PDashboardWorker
