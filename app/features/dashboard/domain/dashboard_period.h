#pragma once

#include "platform/time/utc_timestamp.h"

#include <QString>

#include <optional>

// The periods the dashboard summarises, in the order of its chips. The value name ("daily",
// "weekly", "monthly", "allTime") is how a period travels as text: statistics carry it as their
// period name.
enum class DashboardPeriod { daily, weekly, monthly, allTime };

namespace DashboardPeriodX {
// "daily", "weekly", "monthly", "allTime".
QString name(DashboardPeriod period);
// "DashboardPeriod.weekly", for log lines.
QString toText(DashboardPeriod period);
// The first instant of the period that ends `now`: 24 h, 168 h or 720 h before it (exact seconds,
// whatever the wall clock does meanwhile); none for allTime.
std::optional<PUtcTimestamp> rangeStart(DashboardPeriod period, PUtcTimestamp now);
} // namespace DashboardPeriodX

// The period a name stands for; a name of no period gives monthly. The one rule by which a period
// name is read: the repository reads the period to load with it, the page the chip to highlight
// and the biggest-issue card the feed's period, so all three agree on any name.
DashboardPeriod dashboardPeriodFromName(const QString &name);
