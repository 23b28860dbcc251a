#pragma once

#include "platform/time/utc_timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

class QObject;

// The owner's clock. The backend keeps its times in UTC; every date and time of day a screen shows
// of them (a feedback's arrival, a summary's creation, a day of the rating trend) is read in the
// local time zone through these functions, so that one moment reads the same on every screen.
namespace PLocalTime {

// The local time zone: the system's (the TZ variable where it is set).
QTimeZone zone();
// The moment as a wall-clock time of the local zone.
QDateTime of(const PUtcTimestamp &time);
// The local calendar day of the moment.
QDate dateOf(const PUtcTimestamp &time);

// Day, month and year without leading zeros, day first: 5/3/2025.
QString dayMonthYear(const QDate &date);
QString dayMonthYear(const PUtcTimestamp &time);
// "EEE, d MMM yyyy" in the interface language: Thu, 3 Jul 2025.
QString weekDay(const QObject *context, const QDate &date);
QString weekDay(const QObject *context, const PUtcTimestamp &time);

// A date or time as a screen shows it, kept whole on a wrapped line: its spaces become no-break
// spaces, which look the same ("Wed, 16 Dec 2026, 10:00").
QString unbroken(const QString &text);
// Two dates or times as one range, "from - to", each kept whole and the dash kept with the first:
// a wrapped line breaks only after the dash, never inside a date.
QString range(const QString &from, const QString &to);

} // namespace PLocalTime
