#include "app/utils/weekly_summary_schedule.h"

#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/plugins.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace {

constexpr int minutesPerDay = 24 * 60;
// Every UTC offset in use lies well within ±18 hours.
constexpr qint64 offsetWindowSecs = 18 * 3600;

const QStringList &weekdayNames()
{
    static const QStringList names = {
        QStringLiteral("monday"), QStringLiteral("tuesday"),  QStringLiteral("wednesday"), QStringLiteral("thursday"),
        QStringLiteral("friday"), QStringLiteral("saturday"), QStringLiteral("sunday"),
    };
    return names;
}

// ISO number (1 = Monday … 7 = Sunday) of a normalised weekday.
int weekdayNumber(const QString &normalizedWeekday)
{
    return int(weekdayNames().indexOf(normalizedWeekday)) + 1;
}

int floorMod7(int value)
{
    return ((value % 7) + 7) % 7;
}

// The parse of a stored minutes text: an optional sign, then decimal digits or "0x" and hexadecimal
// digits. Digits are ASCII only.
std::optional<qint64> parseIntegerText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const QString hex = match.captured(2);
    const qint64 magnitude = hex.isEmpty() ? match.captured(3).toLongLong(&ok, 10) : hex.toLongLong(&ok, 16);
    if (!ok)
        return std::nullopt; // beyond 64 bits
    return match.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
}

// Whether the text has the shape of an IANA zone id: "/"-separated parts of ASCII letters, digits,
// ".", "_", "+" and "-", none of them empty, "." or "..". The id names a file of the system's zone
// database, so anything else (paths, Qt's own "UTC+05:00" offset ids) is not looked up.
bool hasZoneIdShape(const QString &id)
{
    static const QRegularExpression part(QStringLiteral("^[A-Za-z0-9._+-]+$"));
    static const QRegularExpression qtOffsetId(QStringLiteral("^UTC[+-]"));
    if (id.isEmpty() || qtOffsetId.match(id).hasMatch())
        return false;
    const QStringList parts = id.split(QLatin1Char('/'));
    for (const QString &p : parts) {
        if (p == QLatin1String(".") || p == QLatin1String("..") || !part.match(p).hasMatch())
            return false;
    }
    return true;
}

const QTimeZone &utcZone()
{
    static const QTimeZone zone = [] {
        const QTimeZone etcUtc{QByteArray(fallbackWeeklySummaryTimezone)};
        return etcUtc.isValid() ? etcUtc : QTimeZone::utc();
    }();
    return zone;
}

// The schedule's zone: the fallback texts, ids of another shape and ids the system's zone database
// does not know (exact, case-sensitive) all give Etc/UTC.
QTimeZone resolveZone(const QString &timezone)
{
    const QString id = timezone.trimmed();
    if (isFallbackWeeklySummaryTimezone(id) || !hasZoneIdShape(id))
        return utcZone();
    QTimeZone zone(id.toLatin1());
    if (!zone.isValid())
        return utcZone();
    return zone;
}

QDateTime utcFromSecs(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// Turns a wall-clock time in the zone into one instant. Both schedule computations go through here,
// so a time that a daylight-saving change skips or repeats is resolved the same way everywhere:
// - a skipped time (inside a spring-forward gap) moves forward by the length of the gap, i.e. it is
//   read with the offset in force before the change: 02:30 on a day when clocks jump from 02:00 to
//   03:00 becomes 03:30;
// - a repeated time (fall-back overlap) takes its first occurrence, still on the earlier offset:
//   02:30 on a day when clocks go back from 03:00 to 02:00 is the 02:30 before the change.
QDateTime zonedWallClock(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch(); // wall clock read as UTC
    const qint64 from = wall - offsetWindowSecs;
    const qint64 to = wall + offsetWindowSecs;

    // The offsets in force in the window of instants that can show this wall-clock time, in order.
    struct Span
    {
        qint64 startsAt;
        int offset;
    };
    QList<Span> spans{{from, zone.offsetFromUtc(utcFromSecs(from))}};
    if (zone.hasTransitions()) {
        const auto transitions = zone.transitions(utcFromSecs(from + 1), utcFromSecs(to));
        for (const QTimeZone::OffsetData &t : transitions)
            spans.append({t.atUtc.toSecsSinceEpoch(), t.offsetFromUtc});
    }

    // First occurrence: the earliest instant whose own offset shows this wall-clock time.
    std::optional<qint64> first;
    for (const Span &span : spans) {
        const qint64 instant = wall - span.offset;
        if (zone.offsetFromUtc(utcFromSecs(instant)) == span.offset && (!first || instant < *first))
            first = instant;
    }
    if (first)
        return QDateTime::fromSecsSinceEpoch(*first, zone);

    // Inside a gap: read with the offset before the change that skipped it.
    for (qsizetype i = 1; i < spans.size(); ++i) {
        const Span &before = spans.at(i - 1);
        const Span &after = spans.at(i);
        if (wall >= after.startsAt + before.offset && wall < after.startsAt + after.offset)
            return QDateTime::fromSecsSinceEpoch(wall - before.offset, zone);
    }
    return QDateTime::fromSecsSinceEpoch(wall - spans.constFirst().offset, zone);
}

struct Schedule
{
    QTimeZone zone;
    QDateTime localNow; // now seen in the zone
    int nowWeekday;     // 1 = Monday … 7 = Sunday
    int targetWeekday;
    QTime timeOfDay;
};

Schedule scheduleFor(const QDateTime &now, int minutes, const QString &timezone, const QString &weekday)
{
    Schedule s;
    s.zone = resolveZone(timezone);
    s.localNow = now.toTimeZone(s.zone);
    s.nowWeekday = s.localNow.date().dayOfWeek();
    s.targetWeekday = weekdayNumber(normalizeWeeklySummaryWeekday(weekday));
    s.timeOfDay = weeklySummaryTimeOfDay(minutes);
    return s;
}

} // namespace

QString normalizeWeeklySummaryWeekday(const QString &weekday)
{
    const QString normalized = weekday.trimmed().toLower();
    if (weekdayNames().contains(normalized))
        return normalized;
    return QString::fromLatin1(defaultWeeklySummaryWeekday);
}

int normalizeWeeklySummaryTimeMinutes(const QJsonValue &value)
{
    std::optional<double> number;
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d))
            number = std::trunc(d);
    } else if (value.isString()) {
        if (const auto parsed = parseIntegerText(value.toString().trimmed()))
            number = double(*parsed);
    }
    if (!number || *number < 0 || *number >= minutesPerDay)
        return defaultWeeklySummaryTimeMinutes;
    return int(*number);
}

QTime weeklySummaryTimeOfDay(int minutes)
{
    const int normalized = normalizeWeeklySummaryTimeMinutes(QJsonValue(minutes));
    return QTime(normalized / 60, normalized % 60);
}

QString formatWeeklySummaryTime(const QLocale &locale, int minutes)
{
    // The locale's short time pattern turned into 24-hour form: every hour field becomes "HH" and
    // the AM/PM marker goes; quoted literals are kept as they are.
    const QString source = locale.timeFormat(QLocale::ShortFormat);
    QString pattern;
    bool quoted = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            pattern += c;
        } else if (quoted) {
            pattern += c;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
            while (i + 1 < source.size() && (source.at(i + 1) == QLatin1Char('h') || source.at(i + 1) == QLatin1Char('H')))
                ++i;
            pattern += QLatin1String("HH");
        } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            if (i + 1 < source.size() && (source.at(i + 1) == QLatin1Char('P') || source.at(i + 1) == QLatin1Char('p')))
                ++i;
        } else {
            pattern += c;
        }
    }
    pattern = pattern.trimmed();
    if (!pattern.contains(QLatin1String("HH")) || !pattern.contains(QLatin1Char('m')))
        pattern = QStringLiteral("HH:mm");
    return locale.toString(weeklySummaryTimeOfDay(minutes), pattern);
}

bool isFallbackWeeklySummaryTimezone(const QString &timezone)
{
    const QString trimmed = timezone.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String(fallbackWeeklySummaryTimezone);
}

QCoro::Task<QString> detectLocalTimezoneIdentifier(const PPluginRegistry &registry)
{
    try {
        const std::shared_ptr<PTimeZonePlugin> plugin = registry.get<PTimeZonePlugin>();
        co_return co_await plugin->localTimeZoneName();
    } catch (...) {
    }
    co_return QString::fromLatin1(fallbackWeeklySummaryTimezone);
}

QCoro::Task<QString> detectLocalTimezoneIdentifier()
{
    return detectLocalTimezoneIdentifier(PPluginRegistry::instance());
}

QDateTime nextWeeklySummaryAt(const QDateTime &now, int minutes, const QString &timezone, const QString &weekday)
{
    const Schedule s = scheduleFor(now, minutes, timezone, weekday);
    const QDate date = s.localNow.date().addDays(floorMod7(s.targetWeekday - s.nowWeekday));
    QDateTime candidate = zonedWallClock(date, s.timeOfDay, s.zone);
    if (candidate <= now)
        candidate = zonedWallClock(date.addDays(7), s.timeOfDay, s.zone);
    return candidate;
}

WeeklySummaryPeriod currentWeeklySummaryPeriod(const QDateTime &now, int minutes, const QString &timezone,
                                               const QString &weekday)
{
    const Schedule s = scheduleFor(now, minutes, timezone, weekday);
    const QDate date = s.localNow.date().addDays(-floorMod7(s.nowWeekday - s.targetWeekday));
    QDateTime start = zonedWallClock(date, s.timeOfDay, s.zone);
    if (start > now)
        start = zonedWallClock(date.addDays(-7), s.timeOfDay, s.zone);
    return WeeklySummaryPeriod{start, s.localNow};
}
