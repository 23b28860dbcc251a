/*
 * Converts backend UTC timestamps to the system time zone and formats dates for display; every
 * timestamp overload goes through dateOf, so all formatting shares one conversion.
 */
#include "app/utils/local_time.h"

#include "app/ui/locale/localization.h"

using namespace Qt::StringLiterals;

namespace PLocalTime {

QTimeZone zone()
{
    return QTimeZone::systemTimeZone();
}

QDateTime of(const PUtcTimestamp &time)
{
    return time.toDateTime().toTimeZone(zone());
}

QDate dateOf(const PUtcTimestamp &time)
{
    return of(time).date();
}

QString dayMonthYear(const QDate &date)
{
    // Numbers are inserted without padding: 5 March 2025 gives "5/3/2025".
    return u"%1/%2/%3"_s.arg(date.day()).arg(date.month()).arg(date.year());
}

QString dayMonthYear(const PUtcTimestamp &time)
{
    return dayMonthYear(dateOf(time));
}

QString weekDay(const QObject *context, const QDate &date)
{
    return PLocalization::of(context).locale().toQLocale().toString(date, u"ddd, d MMM yyyy"_s);
}

QString weekDay(const QObject *context, const PUtcTimestamp &time)
{
    return weekDay(context, dateOf(time));
}

QString unbroken(const QString &text)
{
    QString kept = text;
    kept.replace(u' ', QChar(QChar::Nbsp));
    return kept;
}

QString range(const QString &from, const QString &to)
{
    // Only the plain space after the dash can break a line; the space before it is a no-break
    // space.
    return unbroken(from) + QChar(QChar::Nbsp) + u"- "_s + unbroken(to);
}

} // namespace PLocalTime
