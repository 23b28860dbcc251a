/*
 * Implements PUtcTimestamp as a count of microseconds since the Unix epoch, with Gregorian date
 * arithmetic on day counts. A strict ISO 8601-style parser reads text through a small cursor that
 * never consumes on a mismatch, and a formatter writes ISO text back. Conversions from
 * milliseconds and the arithmetic operators saturate at the qint64 limits instead of wrapping.
 * Division floors toward negative infinity, so times before 1970 split into days and milliseconds
 * consistently.
 */
#include "platform/time/utc_timestamp.h"

#include "platform/errors/exceptions.h"

#include <QDebug>
#include <QHashFunctions>
#include <QtNumeric>

#include <limits>

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kMicrosPerDay = 86400 * kMicrosPerSecond;

// Integer division rounding toward negative infinity, where C++ truncates toward zero. Example:
// floorDiv(-1, 1000) is -1, while -1 / 1000 is 0.
constexpr qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr qint64 daysFromCivil(qint64 year, int month, int day)
{
    // Years are counted from March so the leap day falls at the end of the year: January and
    // February belong to the previous year.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    // Day of the year counted from March 1; the 153/5 term gives the cumulative lengths of the
    // 31/30-day months. Example: April 1 gives (153 + 2) / 5 = 31.
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Example: 1970-01-01 gives year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080,
    // and 4 × 146097 + 135080 − 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate
{
    qint64 year;
    int month;
    int day;
};

constexpr CivilDate civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    // Year within the 400-year era; the subtracted terms remove the leap days, so a plain division
    // by 365 lands on the right year.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the next civil year, undoing the March-based count.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool isLeapYear(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int daysInMonth(qint64 year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 result = 0;
    // Overflow saturates in the direction of b's sign, since adding b pushed the sum past that
    // limit.
    if (qAddOverflow(a, b, &result))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

qint64 saturatingSub(qint64 a, qint64 b)
{
    qint64 result = 0;
    // Subtracting a negative value overflows upward, so the limit chosen follows the sign of −b.
    if (qSubOverflow(a, b, &result))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

// Reads the text left to right; every reader returns false without consuming on a mismatch.
class Cursor
{
public:
    explicit Cursor(QStringView text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }

    bool accept(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    bool acceptAny(QStringView chars)
    {
        if (atEnd() || !chars.contains(peek()))
            return false;
        ++m_pos;
        return true;
    }

    // Exactly `count` digits [0-9].
    bool number(int count, int *value)
    {
        // The length is checked first, so short input fails without reading past the end or
        // consuming anything.
        if (m_pos + count > m_text.size())
            return false;
        int result = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_pos + i].unicode();
            // On a non-digit it returns before moving the position, keeping the no-consume rule.
            if (c < u'0' || c > u'9')
                return false;
            result = result * 10 + (c - u'0');
        }
        m_pos += count;
        *value = result;
        return true;
    }

    bool isDigit() const
    {
        const char16_t c = peek().unicode();
        return c >= u'0' && c <= u'9';
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

PUtcTimestamp PUtcTimestamp::fromMillisecondsSinceEpoch(qint64 milliseconds)
{
    qint64 microseconds = 0;
    // Millisecond values whose microsecond count overflows saturate to the qint64 limits.
    if (qMulOverflow(milliseconds, qint64(1000), &microseconds))
        microseconds = milliseconds > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return fromMicrosecondsSinceEpoch(microseconds);
}

PUtcTimestamp PUtcTimestamp::fromDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        throw PArgumentError(QStringLiteral("Invalid date and time."), QStringLiteral("dateTime"));
    return fromMillisecondsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

PUtcTimestamp PUtcTimestamp::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return fromMicrosecondsSinceEpoch(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
}

std::optional<PUtcTimestamp> PUtcTimestamp::parse(QStringView text)
{
    Cursor in(text);
    int year = 0, month = 0, day = 0;
    // The date part is required and must be exactly YYYY-MM-DD, so only four-digit years parse.
    if (!in.number(4, &year) || !in.accept(u'-') || !in.number(2, &month) || !in.accept(u'-')
        || !in.number(2, &day))
        return std::nullopt;
    // Rejects impossible dates against that year's month length, for example 2023-02-29.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    qint64 fraction = 0; // microseconds
    qint64 offsetSeconds = 0;
    // A bare date is midnight UTC.
    if (!in.atEnd()) {
        if (!in.acceptAny(u"Tt "))
            return std::nullopt;
        if (!in.number(2, &hour) || !in.accept(u':') || !in.number(2, &minute))
            return std::nullopt;
        if (in.accept(u':')) {
            if (!in.number(2, &second))
                return std::nullopt;
            if (in.acceptAny(u".,")) {
                int digits = 0;
                // Digits past the sixth are read but dropped, truncating to microseconds; at most
                // nine digits are accepted.
                while (in.isDigit()) {
                    int digit = 0;
                    in.number(1, &digit);
                    if (++digits <= 6)
                        fraction = fraction * 10 + digit;
                }
                if (digits < 1 || digits > 9)
                    return std::nullopt;
                // Scales to microseconds: ".5" reads 5 and becomes 500000.
                for (int i = digits; i < 6; ++i)
                    fraction *= 10;
            }
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;

        // A Z, or no suffix at all, means UTC, and offsetSeconds stays 0.
        if (in.acceptAny(u"Zz")) {
            // UTC
        } else if (!in.atEnd()) {
            const QChar sign = in.peek();
            if (!in.acceptAny(u"+-"))
                return std::nullopt;
            int offsetHours = 0, offsetMinutes = 0, offsetSecondsPart = 0;
            if (!in.number(2, &offsetHours))
                return std::nullopt;
            if (!in.atEnd()) {
                // Only an offset written with a colon may carry a seconds part; +HHMM stops at the
                // minutes.
                const bool colon = in.accept(u':');
                if (!in.number(2, &offsetMinutes))
                    return std::nullopt;
                if (colon && in.accept(u':') && !in.number(2, &offsetSecondsPart))
                    return std::nullopt;
            }
            if (offsetHours > 23 || offsetMinutes > 59 || offsetSecondsPart > 59)
                return std::nullopt;
            // Example: -05:30 gives -19800 seconds, which is subtracted below, so 10:00-05:30 is
            // 15:30 UTC.
            offsetSeconds = offsetHours * 3600 + offsetMinutes * 60 + offsetSecondsPart;
            if (sign == u'-')
                offsetSeconds = -offsetSeconds;
        }
        if (!in.atEnd())
            return std::nullopt;
    }

    // Example: 1970-01-02T00:00:01Z gives 1 × 86400 + 1 = 86401 seconds; subtracting the offset
    // turns local time into UTC.
    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second
                           - offsetSeconds;
    return fromMicrosecondsSinceEpoch(seconds * kMicrosPerSecond + fraction);
}

qint64 PUtcTimestamp::millisecondsSinceEpoch() const
{
    // Floors, so −1 µs gives −1 ms, not 0.
    return floorDiv(m_us, 1000);
}

QString PUtcTimestamp::toIsoString(ZoneStyle zone) const
{
    const qint64 days = floorDiv(m_us, kMicrosPerDay);
    // inDay stays in [0, kMicrosPerDay) even for negative timestamps, because days is floored.
    const qint64 inDay = m_us - days * kMicrosPerDay;
    const CivilDate date = civilFromDays(days);
    const qint64 secondsInDay = inDay / kMicrosPerSecond;

    QString year;
    // Years outside 0..9999 use the expanded form, a sign and six digits, for example -000001.
    if (date.year >= 0 && date.year <= 9999)
        year = QStringLiteral("%1").arg(date.year, 4, 10, QLatin1Char('0'));
    else
        year = (date.year < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               + QStringLiteral("%1").arg(qAbs(date.year), 6, 10, QLatin1Char('0'));

    // Always writes seconds and six fraction digits.
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7%8")
        .arg(year)
        .arg(date.month, 2, 10, QLatin1Char('0'))
        .arg(date.day, 2, 10, QLatin1Char('0'))
        .arg(secondsInDay / 3600, 2, 10, QLatin1Char('0'))
        .arg((secondsInDay / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secondsInDay % 60, 2, 10, QLatin1Char('0'))
        .arg(inDay % kMicrosPerSecond, 6, 10, QLatin1Char('0'))
        .arg(zone == ZoneStyle::Z ? QStringLiteral("Z") : QStringLiteral("+00:00"));
}

QDateTime PUtcTimestamp::toDateTime() const
{
    // Goes through milliseconds, so sub-millisecond precision is dropped.
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), Qt::UTC);
}

PUtcTimestamp &PUtcTimestamp::operator+=(std::chrono::microseconds duration)
{
    m_us = saturatingAdd(m_us, duration.count());
    return *this;
}

PUtcTimestamp &PUtcTimestamp::operator-=(std::chrono::microseconds duration)
{
    m_us = saturatingSub(m_us, duration.count());
    return *this;
}

std::chrono::microseconds PUtcTimestamp::operator-(const PUtcTimestamp &other) const
{
    // A difference beyond the qint64 range saturates instead of wrapping.
    return std::chrono::microseconds(saturatingSub(m_us, other.m_us));
}

size_t qHash(const PUtcTimestamp &timestamp, size_t seed) noexcept
{
    // Hashes only the microsecond count.
    return qHash(timestamp.microsecondsSinceEpoch(), seed);
}

QDebug operator<<(QDebug debug, const PUtcTimestamp &timestamp)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "PUtcTimestamp(" << timestamp.toIsoString() << ')';
    return debug;
}
