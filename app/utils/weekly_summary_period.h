#pragma once

#include <QDateTime>
#include <QString>

// The running week of weekly summaries: from the last scheduled send at or before now up to now,
// both in the schedule's time zone.
struct WeeklySummaryPeriod
{
    QDateTime start;
    QDateTime end;

    // The calendar date of `start` in the schedule's zone as YYYY-MM-DD (the year padded to at least
    // four digits). The backend names its running-week summaries by this date.
    QString startDateKey() const;

    friend bool operator==(const WeeklySummaryPeriod &a, const WeeklySummaryPeriod &b)
    {
        return a.start == b.start && a.end == b.end;
    }
    friend bool operator!=(const WeeklySummaryPeriod &a, const WeeklySummaryPeriod &b) { return !(a == b); }
};
