#pragma once

#include "app/data/app_version_info.h"

#include <QString>

#include <optional>

// What the running application knows about updates: its platform, its version and build, and the
// newest public release (none when unknown).
class AppUpdateAvailability
{
public:
    AppUpdateAvailability() = default;
    AppUpdateAvailability(QString platform, QString currentVersion, int currentBuildNumber,
                          std::optional<AppVersionInfo> latest);

    const QString &platform() const { return m_platform; }
    const QString &currentVersion() const { return m_currentVersion; }
    int currentBuildNumber() const { return m_currentBuildNumber; }
    const std::optional<AppVersionInfo> &latest() const { return m_latest; }

    // A latest release is known and newer than the running one.
    bool isUpdateAvailable() const;
    // The platform updates through the desktop auto-updater ("macos", "windows").
    bool usesDesktopAutoUpdater() const;
    // An update is available and the desktop auto-updater does not take care of it.
    bool showsDashboardBanner() const;

    friend bool operator==(const AppUpdateAvailability &a, const AppUpdateAvailability &b) = default;

private:
    QString m_platform;
    QString m_currentVersion;
    int m_currentBuildNumber = 0;
    std::optional<AppVersionInfo> m_latest;
};
