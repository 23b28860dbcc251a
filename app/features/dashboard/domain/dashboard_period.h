#pragma once

#include "app/features/feedback/domain/feedback_filters.h"

#include <QString>

// The periods the dashboard summarises: the feed's periods under the dashboard's names (daily,
// weekly, monthly, allTime), one value type from the chips through the notifier, the statistics,
// the trend and the issue theme back to the page, and on to the feed the biggest issue opens. A
// period's first instant is the feed's (FeedbackPeriodScopeX::rangeStart).
using DashboardPeriod = FeedbackPeriodScope;

namespace DashboardPeriodX {
// "daily", "weekly", "monthly", "allTime": the period's name where it leaves the application (the
// issue theme's request and its fingerprint).
QString name(DashboardPeriod period);
// "DashboardPeriod.weekly", for log lines.
QString toText(DashboardPeriod period);
} // namespace DashboardPeriodX
