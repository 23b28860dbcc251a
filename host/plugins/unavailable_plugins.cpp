#include "host/plugins/unavailable_plugins.h"

#include "platform/errors/exceptions.h"

namespace {
[[noreturn]] void unavailable(const char *pluginName)
{
    throw PUnsupportedError(QStringLiteral("The %1 plug-in is not available in this build")
                                .arg(QString::fromLatin1(pluginName)));
}
} // namespace

QCoro::Task<std::optional<QString>> PUnavailableFileDialogPlugin::saveFile(QString, QStringList)
{
    unavailable(pluginName);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PUnavailableFileDialogPlugin::chooseFolder()
{
    unavailable(pluginName);
    co_return std::nullopt;
}

QCoro::Task<bool> PUnavailablePrintingPlugin::printPdf(QString, QByteArray)
{
    unavailable(pluginName);
    co_return false;
}

QCoro::Task<void> PUnavailableSharePlugin::shareFiles(QStringList)
{
    unavailable(pluginName);
    co_return;
}
