#pragma once

#include "app/utils/parlivo_logger.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

#include "platform/crash/crash_event.h"

// Turns any failure into one fixed user text, and reports failures to the log and the crash-report
// service.
class PAppError
{
public:
    PAppError() = delete;

    // One fixed user text for the failure, or the caller's fallback when no rule matches.
    // postgrestFallback replaces the text for backend query failures.
    static QString message(const std::exception_ptr &error, const QString &fallback,
                           const std::optional<QString> &postgrestFallback = std::nullopt);
    // The same for a failed read: a refused backend query gives the fallback (a "try again" text
    // of the screen), never the text about unsaved changes.
    static QString readMessage(const std::exception_ptr &error, const QString &fallback);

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
};

#include "app/providers/core_providers.h"

template<typename RefLike>
QCoro::Task<void> PAppError::report(RefLike &ref, std::exception_ptr error, QString stackTrace, QString context)
{
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    co_await reportWith(*logger, std::move(error), std::move(stackTrace), std::move(context));
}
