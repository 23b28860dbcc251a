#pragma once

#include "app/utils/weekly_summary_period.h"

#include <QDateTime>
#include <QJsonValue>
#include <QLocale>
#include <QString>
#include <QTime>

#include <QCoro/QCoroTask>

class PPluginRegistry;

// The rules of the weekly summary schedule (weekday, time of day and time zone of the user's
// settings row). Every part of the application that shows or uses the schedule computes it here,
// so they all agree.
//
// Weekdays are lower-case English names ("monday" … "sunday", ISO numbers 1 … 7). A time of day is
// a number of minutes after midnight, 0 … 1439. A time zone is an IANA id; the empty text and
// "Etc/UTC" mean that the user has not chosen a zone yet, and UTC is used.

inline constexpr int defaultWeeklySummaryTimeMinutes = 540; // 09:00
inline constexpr const char *defaultWeeklySummaryWeekday = "monday";
inline constexpr const char *fallbackWeeklySummaryTimezone = "Etc/UTC";

// The trimmed, lower-cased weekday when it is one of the seven names; otherwise (null, empty,
// unknown) "monday".
QString normalizeWeeklySummaryWeekday(const QString &weekday);

// Minutes after midnight from any stored value: a finite number is truncated toward zero; a text is
// trimmed and read as an integer (optional sign, decimal digits, or hexadecimal digits after "0x").
// The result is kept when it lies in 0 … 1439; everything else gives 540.
int normalizeWeeklySummaryTimeMinutes(const QJsonValue &value);

// The normalised minutes as a time of day.
QTime weeklySummaryTimeOfDay(int minutes);

// The normalised minutes as a time of day in the locale's short time form, always in 24-hour
// notation with a two-digit hour ("09:00", "18:30"; the locale's digits and separator).
QString formatWeeklySummaryTime(const QLocale &locale, int minutes);

// True when the trimmed text is empty or exactly "Etc/UTC" ("UTC" is a zone of its own).
bool isFallbackWeeklySummaryTimezone(const QString &timezone);

// The host's local time-zone id from the time-zone plug-in, unchecked; "Etc/UTC" when there is no
// plug-in or asking it fails in any way. The registry is only used before the first suspension.
QCoro::Task<QString> detectLocalTimezoneIdentifier(const PPluginRegistry &registry);
QCoro::Task<QString> detectLocalTimezoneIdentifier();

// The next scheduled send strictly after now, in the schedule's zone. A send due exactly at now
// counts as past. The arguments are taken raw: the weekday and the minutes are normalised and the
// zone is resolved (unknown, empty or "Etc/UTC" → Etc/UTC). Only the instant of now matters.
QDateTime nextWeeklySummaryAt(const QDateTime &now, int minutes, const QString &timezone, const QString &weekday);

// The running period: from the last scheduled send at or before now up to now, in the schedule's
// zone. Same argument rules as nextWeeklySummaryAt.
WeeklySummaryPeriod currentWeeklySummaryPeriod(const QDateTime &now, int minutes, const QString &timezone,
                                               const QString &weekday);
