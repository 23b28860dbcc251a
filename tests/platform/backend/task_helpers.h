#pragma once

#include "tests/support/task_settle.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Thin forms over PTaskSettle for the backend tests: the task's result, or its failure rethrown.
template<typename T>
T waitTask(QCoro::Task<T> task)
{
    auto settled = PTaskSettle::settle(std::move(task));
    if (settled.error)
        std::rethrow_exception(settled.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*settled.value);
}

// The failure of type E the task ended with; nullopt when it succeeded or failed otherwise.
template<typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T> task)
{
    try {
        waitTask(std::move(task));
    } catch (const E &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// The text form of whatever the task failed with; empty when it succeeded.
template<typename T>
QString anyFailureOf(QCoro::Task<T> task)
{
    try {
        waitTask(std::move(task));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
    return {};
}
