#pragma once

#include "platform/plugins/plugins.h"

// Stand-ins for plug-ins this build does not serve yet: every call fails with an unsupported-
// operation error naming the plug-in.

class PUnavailableFileDialogPlugin : public PFileDialogPlugin
{
    Q_OBJECT
public:
    using PFileDialogPlugin::PFileDialogPlugin;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> chooseFolder() override;
};

class PUnavailablePrintingPlugin : public PPrintingPlugin
{
    Q_OBJECT
public:
    using PPrintingPlugin::PPrintingPlugin;
    QCoro::Task<bool> printPdf(QString jobName, QByteArray pdf) override;
};

class PUnavailableSharePlugin : public PSharePlugin
{
    Q_OBJECT
public:
    using PSharePlugin::PSharePlugin;
    QCoro::Task<void> shareFiles(QStringList paths) override;
};
