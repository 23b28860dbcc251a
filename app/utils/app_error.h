#pragma once

#include "app/utils/parlivo_logger.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

#include "platform/crash/crash_event.h"

// Turns any failure into one fixed user text, and reports failures to the log and the crash-report
// service.
class PAppError
{
public:
    PAppError() = delete;

    // The user text of a failure, one fixed text per kind of failure (time-out, no connection,
    // sign-in problems and a proxy that refused its credentials, signed out, a link that does not open), or the caller's fallback when no
    // rule knows it. Every caller says whether the failure ended a read or a write: the two differ
    // only for a query the backend refused.
    //
    // A failed read (a list, a page, one row, a refresh): a refused query gives `fallback`, the
    // screen's own "could not load" or "try again" text.
    static QString readMessage(const std::exception_ptr &error, const QString &fallback);
    // A failed write (a save, a delete, a sign-in, an action sent to the backend): a refused query
    // gives "We could not save your changes right now. Please try again.".
    static QString writeMessage(const std::exception_ptr &error, const QString &fallback);

    // Logs the failure at error level under the context text and, unless it is expected noise,
    // sends it to the crash-report service tagged "app_error_context". Never throws the failure.
    // `ref` is anything that reads providers (a notifier's Ref, a page's watcher, the container).
    template<typename RefLike>
    static QCoro::Task<void> report(RefLike &ref, std::exception_ptr error, QString stackTrace, QString context);

    static QCoro::Task<void> reportWith(const ParlivoLogger &logger, std::exception_ptr error, QString stackTrace,
                                        QString context);

    // The crash-report event for a failure (type, message and text form of the thrown object).
    static PCrashEvent crashEventFor(const std::exception_ptr &error, const QString &stackTrace);
    // Sends the failure to the crash-report service when it is on; no tag, not filtered by the
    // report rules (the before-send filter still applies).
    static void capture(const std::exception_ptr &error, const QString &stackTrace);

private:
    static QString message(const std::exception_ptr &error, const QString &fallback, const QString &refusedQueryText);
};

#include "app/utils/base_providers.h"

template<typename RefLike>
QCoro::Task<void> PAppError::report(RefLike &ref, std::exception_ptr error, QString stackTrace, QString context)
{
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    co_await reportWith(*logger, std::move(error), std::move(stackTrace), std::move(context));
}
