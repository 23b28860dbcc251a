#pragma once

#include "platform/plugins/plugins.h"

// The simple plug-ins whose work Qt does directly.

class PHostUrlLauncherPlugin : public PUrlLauncherPlugin
{
    Q_OBJECT
public:
    using PUrlLauncherPlugin::PUrlLauncherPlugin;
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;
};

class PHostVersionInfoPlugin : public PVersionInfoPlugin
{
    Q_OBJECT
public:
    using PVersionInfoPlugin::PVersionInfoPlugin;
    QCoro::Task<Info> info() override;
};

class PHostTimeZonePlugin : public PTimeZonePlugin
{
    Q_OBJECT
public:
    using PTimeZonePlugin::PTimeZonePlugin;
    QCoro::Task<QString> localTimeZoneName() override;
};

// Nothing runs natively beside the application's own crash-report client; it remembers the DSN.
class PHostCrashNativePlugin : public PCrashNativePlugin
{
    Q_OBJECT
public:
    using PCrashNativePlugin::PCrashNativePlugin;
    void initialize(const QString &dsn) override { m_dsn = dsn; }
    QString dsn() const { return m_dsn; }

private:
    QString m_dsn;
};
