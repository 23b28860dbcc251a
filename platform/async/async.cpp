/*
 * Keeps one process-wide handler for failures of work nobody awaits, in a function-local static.
 * Errors go to that handler, or to a warning in the parlivo.async category when none is installed.
 * Also provides the delay coroutine.
 */
#include "platform/async/async.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAsync, "parlivo.async")

namespace {

PAsync::UncaughtErrorHandler &installedHandler()
{
    // Constructed on first use. It stays empty, meaning the default handler is used, until
    // setUncaughtErrorHandler stores one.
    static PAsync::UncaughtErrorHandler handler;
    return handler;
}

void defaultHandler(const std::exception_ptr &error)
{
    qCWarning(lcAsync).noquote() << "Uncaught asynchronous error:" << PErrors::text(error);
}

} // namespace

namespace PAsync {

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    // std::exchange stores the new handler and hands back the old one in a single step.
    return std::exchange(installedHandler(), std::move(handler));
}

void reportUncaughtError(std::exception_ptr error) noexcept
{
    try {
        // Copy: a handler may replace itself while it runs.
        const UncaughtErrorHandler handler = installedHandler();
        if (handler)
            handler(error);
        else
            defaultHandler(error);
    } catch (...) {
        // The inner try keeps the function noexcept. If even logging the warning throws, that
        // failure is swallowed rather than ending the process.
        try {
            qCWarning(lcAsync).noquote() << "The uncaught-error handler failed:"
                                         << PErrors::text(std::current_exception())
                                         << "while handling:" << PErrors::text(error);
        } catch (...) {
        }
    }
}

QCoro::Task<void> delay(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

} // namespace PAsync
