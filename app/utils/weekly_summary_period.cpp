/*
 * Formats the period's start date as zero-padded year-month-day text.
 */
#include "app/utils/weekly_summary_period.h"

#include <QDate>

QString WeeklySummaryPeriod::startDateKey() const
{
    const QDate date = start.date();
    // For example, 5 March 2025 gives "2025-03-05".
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}
