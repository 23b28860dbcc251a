#pragma once

#include "app/features/feedback/domain/feedback_filters.h"
#include "platform/time/utc_timestamp.h"

#include <QString>

#include <optional>

// The periods the dashboard summarises: the feed's periods under the dashboard's names (daily,
// weekly, monthly, allTime), one value type from the chips through the notifier, the statistics,
// the trend and the issue theme back to the page, and on to the feed the biggest issue opens.
using DashboardPeriod = FeedbackPeriodScope;

namespace DashboardPeriodX {
// "daily", "weekly", "monthly", "allTime": the period's name where it leaves the application (the
// issue theme's request and its fingerprint).
QString name(DashboardPeriod period);
// "DashboardPeriod.weekly", for log lines.
QString toText(DashboardPeriod period);
// The first instant of the period that ends `now`: 24 h, 168 h or 720 h before it (exact seconds,
// whatever the wall clock does meanwhile); none for allTime.
using FeedbackPeriodScopeX::rangeStart;
} // namespace DashboardPeriodX
