/*
 * Derives the update decisions from the stored platform, running version and build, and the
 * optional latest release; showsDashboardBanner combines the other two checks.
 */
#include "app/data/app_update_availability.h"

AppUpdateAvailability::AppUpdateAvailability(QString platform, QString currentVersion, int currentBuildNumber,
                                             std::optional<AppVersionInfo> latest)
    : m_platform(std::move(platform))
    , m_currentVersion(std::move(currentVersion))
    , m_currentBuildNumber(currentBuildNumber)
    , m_latest(std::move(latest))
{
}

bool AppUpdateAvailability::isUpdateAvailable() const
{
    return m_latest && m_latest->isNewerThan(m_currentBuildNumber, m_currentVersion);
}

bool AppUpdateAvailability::usesDesktopAutoUpdater() const
{
    // The match is exact and case-sensitive, so "MacOS" or "linux" counts as not auto-updated and
    // gets the banner.
    return m_platform == QLatin1String("macos") || m_platform == QLatin1String("windows");
}

bool AppUpdateAvailability::showsDashboardBanner() const
{
    return isUpdateAvailable() && !usesDesktopAutoUpdater();
}
