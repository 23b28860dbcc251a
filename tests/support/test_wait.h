#pragma once

#include "platform/errors/exceptions.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

// The one way tests wait for a coroutine: run the event loop until a task (or any other awaitable)
// has settled and hand back its value or its failure. QCoro::waitFor never returns when the task
// throws; these do, and give up after a limit so a broken test fails instead of hanging.
//
// In a test function, P_AWAIT / P_AWAIT_DONE / P_AWAIT_FAILURE stop the test at the caller's line
// when the outcome is not the expected one. PTestWait::settle hands back the outcome for a test that
// looks at it itself; PTestWait::result gives the value or rethrows the failure (for typed checks).
namespace PTestWait {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds defaultLimit = 10s;

template<typename Awaitable>
using ResultOf = QCoro::detail::awaitable_return_type_t<std::remove_cvref_t<Awaitable>>;

template<typename T>
struct Settled
{
    // The value of a task that succeeded (a bool stand-in for void).
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    // False when the limit ran out first (error then holds a PStateError saying so).
    bool done = false;

    bool succeeded() const { return done && !error; }
};

// "<type>: <text>" of a failure, for test messages.
inline QByteArray describe(const std::exception_ptr &error)
{
    if (!error)
        return QByteArrayLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const PException &e) {
        return (e.typeName() + QStringLiteral(": ") + e.toText()).toUtf8();
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return QByteArrayLiteral("unknown failure");
    }
}

// The failure's type name ("no error" without one), for tables of expected failures.
inline QString typeNameOf(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const PException &e) {
        return e.typeName();
    } catch (const std::exception &e) {
        return QStringLiteral("std::exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

namespace detail {

// An rvalue awaitable is moved into the collecting coroutine; an lvalue one is awaited where it is.
template<typename Awaitable>
using Held = std::conditional_t<std::is_lvalue_reference_v<Awaitable>, Awaitable, std::remove_cvref_t<Awaitable>>;

template<typename T, typename Awaitable>
QCoro::Task<void> collect(Awaitable awaitable, std::shared_ptr<Settled<T>> outcome, std::shared_ptr<QEventLoop *> loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::forward<Awaitable>(awaitable);
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await std::forward<Awaitable>(awaitable));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (*loop)
        (*loop)->quit();
}

} // namespace detail

// An awaitable started now whose outcome is kept for later, for a test that drives the screen while
// it runs (a flow waiting in a dialog). Destroying it before the end abandons the outcome.
template<typename T>
class Running
{
public:
    template<typename Awaitable>
    explicit Running(Awaitable &&awaitable)
        : m_outcome(std::make_shared<Settled<T>>())
        , m_loop(std::make_shared<QEventLoop *>(nullptr))
        , m_task(detail::collect<T, detail::Held<Awaitable>>(std::forward<Awaitable>(awaitable), m_outcome, m_loop))
    {
    }

    bool done() const { return m_outcome->done; }
    const Settled<T> &outcome() const { return *m_outcome; }

    // Runs the event loop until it has settled, at most `limit`; then hands over its outcome (a
    // PStateError saying so when the limit ran out first).
    Settled<T> wait(std::chrono::milliseconds limit = defaultLimit)
    {
        if (!m_outcome->done) {
            QEventLoop eventLoop;
            *m_loop = &eventLoop;
            QTimer::singleShot(limit, &eventLoop, &QEventLoop::quit);
            eventLoop.exec();
            *m_loop = nullptr;
        }
        Settled<T> result = std::move(*m_outcome);
        if (!result.done)
            result.error = std::make_exception_ptr(PStateError(QStringLiteral("the task did not settle in time")));
        return result;
    }

private:
    std::shared_ptr<Settled<T>> m_outcome;
    std::shared_ptr<QEventLoop *> m_loop;
    // When the limit runs out first, the collecting coroutine stays suspended in here and finishes
    // into the shared outcome if the awaitable settles later.
    QCoro::Task<void> m_task;
};

template<typename Awaitable>
std::unique_ptr<Running<ResultOf<Awaitable>>> start(Awaitable &&awaitable)
{
    return std::make_unique<Running<ResultOf<Awaitable>>>(std::forward<Awaitable>(awaitable));
}

// Runs the event loop until the awaitable has settled, at most `limit`.
template<typename Awaitable>
Settled<ResultOf<Awaitable>> settle(Awaitable &&awaitable, std::chrono::milliseconds limit = defaultLimit)
{
    Running<ResultOf<Awaitable>> running(std::forward<Awaitable>(awaitable));
    return running.wait(limit);
}

// As settle, for a task whose object the caller destroys next (a repository renewed for the next
// read): when the limit runs out first, the outcome says so (done is false and the check fails), but
// the task is still waited for to its end before this returns, so it never runs on into a destroyed
// object. Only for tasks that end by themselves, as every request does by its deadline.
template<typename Awaitable>
Settled<ResultOf<Awaitable>> settleToItsEnd(Awaitable &&awaitable, std::chrono::milliseconds limit = defaultLimit)
{
    Running<ResultOf<Awaitable>> running(std::forward<Awaitable>(awaitable));
    Settled<ResultOf<Awaitable>> settled = running.wait(limit);
    while (!running.done())
        running.wait(limit);
    return settled;
}

template<typename Awaitable>
Settled<ResultOf<Awaitable>> settle(Awaitable &&awaitable, int limitMs)
{
    return settle(std::forward<Awaitable>(awaitable), std::chrono::milliseconds(limitMs));
}

// The value, or the failure rethrown as it is. A task that does not settle in time fails the
// running test at the caller's line and throws PStateError.
template<typename Awaitable>
ResultOf<Awaitable> result(Awaitable &&awaitable, std::chrono::milliseconds limit = defaultLimit,
                           std::source_location where = std::source_location::current())
{
    auto settled = settle(std::forward<Awaitable>(awaitable), limit);
    if (!settled.done) {
        QTest::qFail("the task did not settle in time", where.file_name(), int(where.line()));
        std::rethrow_exception(settled.error);
    }
    if (settled.error)
        std::rethrow_exception(settled.error);
    if constexpr (!std::is_void_v<ResultOf<Awaitable>>)
        return std::move(*settled.value);
}

// The failure of type E the awaitable ended with; nullopt when it succeeded or failed otherwise.
template<typename E, typename Awaitable>
std::optional<E> failureOf(Awaitable &&awaitable, std::source_location where = std::source_location::current())
{
    try {
        result(std::forward<Awaitable>(awaitable), defaultLimit, where);
    } catch (const E &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// The text of whatever the awaitable failed with; empty when it succeeded.
template<typename Awaitable>
QString anyFailureOf(Awaitable &&awaitable, std::source_location where = std::source_location::current())
{
    try {
        result(std::forward<Awaitable>(awaitable), defaultLimit, where);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
    return {};
}

// Lets the event loop turn a few times (queued signals, zero timers), for code that follows a
// change on a later turn.
inline void settleEvents(int turns = 5)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

} // namespace PTestWait

// Awaits in a test function and declares `var` with the value; a failure or a time-out fails the
// test at this line and ends it.
#define P_AWAIT(var, awaitable)                                                                                     \
    auto var##Settled = PTestWait::settle(awaitable);                                                                \
    if (!var##Settled.succeeded()) {                                                                                 \
        QTest::qFail(PTestWait::describe(var##Settled.error).constData(), __FILE__, __LINE__);                       \
        return;                                                                                                      \
    }                                                                                                                \
    auto var = std::move(*var##Settled.value)

// Awaits in a test function; a failure or a time-out fails the test at this line and ends it.
#define P_AWAIT_DONE(awaitable)                                                                                     \
    do {                                                                                                             \
        const auto pAwaitSettled = PTestWait::settle(awaitable);                                                     \
        if (!pAwaitSettled.succeeded()) {                                                                            \
            QTest::qFail(PTestWait::describe(pAwaitSettled.error).constData(), __FILE__, __LINE__);                  \
            return;                                                                                                  \
        }                                                                                                            \
    } while (false)

// Awaits in a test function and declares `var` with the failure (a std::exception_ptr); success or
// a time-out fails the test at this line and ends it.
#define P_AWAIT_FAILURE(var, awaitable)                                                                             \
    auto var##Settled = PTestWait::settle(awaitable);                                                                \
    if (!var##Settled.done || !var##Settled.error) {                                                                 \
        QTest::qFail(var##Settled.done ? "the task succeeded, a failure was expected"                                \
                                       : "the task did not settle in time",                                          \
                     __FILE__, __LINE__);                                                                            \
        return;                                                                                                      \
    }                                                                                                                \
    const std::exception_ptr var = var##Settled.error
