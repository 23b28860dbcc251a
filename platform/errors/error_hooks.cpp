#include "platform/errors/error_hooks.h"

#include "platform/errors/exceptions.h"

#include <QDebug>

namespace {
PErrorHooks::Handler &uiHandler()
{
    static PErrorHooks::Handler handler;
    return handler;
}
} // namespace

namespace PErrorHooks {

void setUiErrorHandler(Handler handler)
{
    uiHandler() = std::move(handler);
}

void reportUiError(const std::exception_ptr &error, const QString &stackTrace)
{
    if (const Handler &handler = uiHandler()) {
        handler(error, stackTrace);
        return;
    }
    qWarning().noquote() << "Uncaught UI error:" << PErrors::text(error);
}

} // namespace PErrorHooks
