/*
 * Fails the share plug-in's only operation with a PUnsupportedError that names the plug-in.
 */
#include "host/plugins/unavailable_plugins.h"

#include "platform/errors/exceptions.h"

namespace {
[[noreturn]] void unavailable(const char *pluginName)
{
    throw PUnsupportedError(QStringLiteral("The %1 plug-in is not available in this build")
                                .arg(QString::fromLatin1(pluginName)));
}
} // namespace

QCoro::Task<void> PUnavailableSharePlugin::shareFiles(QStringList)
{
    unavailable(pluginName);
    // This line is never reached. The co_return makes the function a coroutine, so the error
    // reaches the caller through the returned task.
    co_return;
}
