#pragma once

#include <QString>

#include <exception>
#include <functional>

// Process-wide hooks for failures nobody caught: exceptions that escaped an event handler (the
// host's application catches them) and failures of fire-and-forget work.
namespace PErrorHooks {
using Handler = std::function<void(const std::exception_ptr &error, const QString &stackTrace)>;

// Replaces the handler of uncaught UI errors (an empty handler restores the default: a warning).
void setUiErrorHandler(Handler handler);
void reportUiError(const std::exception_ptr &error, const QString &stackTrace = {});
} // namespace PErrorHooks
