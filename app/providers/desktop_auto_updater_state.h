#pragma once

#include <QString>

// What the desktop auto-updater was started with: the feed address.
struct DesktopAutoUpdaterState
{
    QString feedUrl;

    friend bool operator==(const DesktopAutoUpdaterState &a, const DesktopAutoUpdaterState &b) = default;
};
