#pragma once

#include "platform/plugins/plugins.h"

// Stand-ins for plug-ins this build does not serve yet: every call fails with an unsupported-
// operation error naming the plug-in.

class PUnavailableSharePlugin : public PSharePlugin
{
    Q_OBJECT
public:
    using PSharePlugin::PSharePlugin;
    QCoro::Task<void> shareFiles(QStringList paths) override;
};
