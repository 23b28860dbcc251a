#pragma once

#include "app/features/dashboard/domain/dashboard_period.h"
#include "platform/time/utc_timestamp.h"

#include <QColor>
#include <QString>

class QObject;

// Texts, colours and rules the dashboard's parts share.
namespace PDashboardTexts {

// "Last 24h", "Last 7 days", "Last 30 days", "All time".
QString periodLabel(const QObject *context, DashboardPeriod period);
// "3 positive, 1 negative (13% of direct selections)", the share rounded halves away from zero.
QString directBreakdownLine(const QObject *context, qint64 positive, qint64 negative, double share);
// "3 positive, 1 negative and +2 extra AI signals".
QString expandedBreakdownLine(const QObject *context, qint64 positive, qint64 negative, qint64 aiOnly);
// Green from 70, amber from 45, red below.
QColor categoryScoreColor(double percentage);
// Green from 4 stars, amber for 3, red below.
QColor ratingColor(int rating);
// A percentage rounded to a whole number, halves away from zero.
qint64 roundedPercent(double percentage);
// "No Comment": the title of a feedback without a comment.
QString noComment(const QObject *context);

} // namespace PDashboardTexts
