/*
 * Implements the URL-launcher, version-info and time-zone plug-ins with plain Qt calls, each
 * finishing at once with no awaited step.
 */
#include "host/plugins/basic_plugins.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimeZone>

QCoro::Task<bool> PHostUrlLauncherPlugin::canLaunch(QUrl url)
{
    co_return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> PHostUrlLauncherPlugin::launch(QUrl url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

QCoro::Task<PVersionInfoPlugin::Info> PHostVersionInfoPlugin::info()
{
    const QString version = QCoreApplication::applicationVersion();
    // "1.4.0+42": version and build number.
    const int plus = version.indexOf(QLatin1Char('+'));
    Info info;
    info.appName = QCoreApplication::applicationName();
    info.version = plus < 0 ? version : version.left(plus);
    // Without a '+' the build number falls back to "1"; with one, everything after the first '+'
    // is the build, so "2.0+7+x" gives version "2.0" and build "7+x".
    info.buildNumber = plus < 0 ? QStringLiteral("1") : version.mid(plus + 1);
    co_return info;
}

QCoro::Task<QString> PHostTimeZonePlugin::localTimeZoneName()
{
    co_return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}
