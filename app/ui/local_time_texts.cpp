/*
 * Formats a UTC timestamp as local date and time through the translated dateAtTime template of the
 * shared string table.
 */
#include "app/ui/local_time_texts.h"

#include "app/ui/locale/general_strings.h"

using namespace Qt::StringLiterals;

namespace PLocalTime {

QString dateAtTime(const QObject *context, const PUtcTimestamp &time)
{
    // The timestamp is converted to local time first, so the day, month and year are those of the
    // local date.
    const QDateTime local = of(time);
    const QDate date = local.date();
    const QTime clock = local.time();
    return PGeneralStrings::trArgs(PGeneralStrings::dateAtTime, context,
                                   {{u"day"_s, QString::number(date.day())},
                                    {u"month"_s, QString::number(date.month())},
                                    {u"year"_s, QString::number(date.year())},
                                    {u"hour"_s, u"%1"_s.arg(clock.hour(), 2, 10, QLatin1Char('0'))},
                                    {u"minute"_s, u"%1"_s.arg(clock.minute(), 2, 10, QLatin1Char('0'))}});
}

} // namespace PLocalTime
