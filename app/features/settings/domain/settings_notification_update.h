#pragma once

#include <QString>

#include <optional>

// The notification fields a settings write may change; only the fields that are set are written.
struct PSettingsNotificationUpdate
{
    std::optional<bool> emailCriticalAlerts;
    std::optional<bool> emailWeeklySummary;
    std::optional<bool> newsletterSubscribed;
    std::optional<QString> timezone;
    std::optional<int> weeklySummaryTimeMinutes;
    std::optional<QString> weeklySummaryWeekday;
};
