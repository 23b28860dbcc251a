#pragma once

#include <QString>

// What the schedule dialog was saved with: a weekday ("monday" … "sunday") and a time of day in
// minutes after midnight (0 … 1439).
struct PWeeklySummaryScheduleSelection
{
    QString weekday;
    int timeMinutes = 0;

    bool operator==(const PWeeklySummaryScheduleSelection &other) const = default;
};
