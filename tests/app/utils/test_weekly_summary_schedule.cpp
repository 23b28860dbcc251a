/*
 * Tests the weekly-summary schedule helpers. These normalise a stored weekday and minute count,
 * turn minutes into a time of day and into text, recognise the UTC fallback zone, and compute the
 * next send and the current period for a weekday, time and zone name. Input that fails
 * normalisation falls back to Monday, 540 minutes (09:00) and Etc/UTC. Expected instants are
 * written as wall clock plus offset and compared both as text and as instants, since QDateTime
 * equality ignores the zone. A quarter-hourly sweep over daylight-saving changes checks that both
 * computations agree on every send, and zone detection goes through a plug-in registry.
 */
#include "app/utils/weekly_summary_schedule.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/plugins.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <limits>

namespace {

QDateTime iso(const QString &text)
{
    // Strict ISO parsing with milliseconds. The assertion only fires in debug builds; elsewhere a
    // bad literal yields an invalid date-time.
    const QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    Q_ASSERT_X(value.isValid(), "iso", qPrintable(text));
    return value;
}

// Wall-clock time and offset of a zoned date-time, as "2026-03-09T09:00:00+01:00".
QString wallWithOffset(const QDateTime &value)
{
    // The offset is in seconds: Kolkata's 19800 gives 5 hours 30 minutes, written +05:30; New
    // York's -18000 gives -05:00; UTC gives +00:00. Compared as text, this catches a correct
    // instant in the wrong zone, which QDateTime equality would accept.
    const int offset = value.offsetFromUtc();
    const int abs = std::abs(offset);
    return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(abs / 3600, 2, 10, QLatin1Char('0'))
                 .arg(abs % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// Stands in for the host's time-zone service in detectLocalTimezone.
class FakeTimeZonePlugin : public PTimeZonePlugin
{
public:
    std::optional<QString> answer; // nullopt: asking fails

    // The throw happens inside the coroutine, so it reaches whoever awaits the task, not the
    // caller of this method.
    QCoro::Task<QString> localTimeZoneName() override
    {
        if (!answer)
            throw PStateError(QStringLiteral("time zone service unavailable"));
        co_return *answer;
    }
};

// Some other plug-in registered under the time-zone plug-in's name.
class WrongPlugin : public PPlugin
{
};

} // namespace

class TestWeeklySummarySchedule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalizeWeekday_data();
    void normalizeWeekday();

    void normalizeMinutes_data();
    void normalizeMinutes();

    void timeOfDay_data();
    void timeOfDay();

    void formatTime_data();
    void formatTime();

    void fallbackTimezone_data();
    void fallbackTimezone();

    void startDateKey_data();
    void startDateKey();

    void schedule_data();
    void schedule();

    void sameInstantInAnyZoneGivesSameResult();
    void weekAcrossDaylightSavingChange_data();
    void weekAcrossDaylightSavingChange();

    void detectLocalTimezone_data();
    void detectLocalTimezone();
};

// Only the seven full English names count, after trimming whitespace and lowering the case.
// Abbreviations, unknown words, empty text and null text all become monday.
void TestWeeklySummarySchedule::normalizeWeekday_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("monday") << "monday" << "monday";
    QTest::newRow("sunday") << "sunday" << "sunday";
    QTest::newRow("blanks and capital") << " Friday " << "friday";
    QTest::newRow("upper case, tab and newline") << "\tWEDNESDAY\n" << "wednesday";
    QTest::newRow("abbreviation") << "fri" << "monday";
    QTest::newRow("unknown") << "someday" << "monday";
    QTest::newRow("empty") << "" << "monday";
    QTest::newRow("nothing") << QString() << "monday";
}

void TestWeeklySummarySchedule::normalizeWeekday()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(normalizeWeeklySummaryWeekday(input), expected);
}

// Numbers are truncated toward zero and kept only within 0..1439, so -0.5 becomes 0 while 1440 and
// -1 fall to the 540 default. Text is trimmed, Unicode blanks included, and read as a whole
// integer with an optional sign or a 0x prefix: 0x4B is 4 × 16 + 11 = 75. Decimals, exponents,
// clock times, non-ASCII digits and values past 64 bits are refused. Booleans, null, absence,
// arrays and objects all give 540.
void TestWeeklySummarySchedule::normalizeMinutes_data()
{
    QTest::addColumn<QJsonValue>("input");
    QTest::addColumn<int>("expected");
    QTest::newRow("integer") << QJsonValue(600) << 600;
    QTest::newRow("zero") << QJsonValue(0) << 0;
    QTest::newRow("last minute") << QJsonValue(1439) << 1439;
    QTest::newRow("fraction truncated") << QJsonValue(1439.9) << 1439;
    QTest::newRow("small negative fraction truncates to zero") << QJsonValue(-0.5) << 0;
    QTest::newRow("a day") << QJsonValue(1440) << 540;
    QTest::newRow("negative") << QJsonValue(-1) << 540;
    QTest::newRow("huge") << QJsonValue(1e300) << 540;
    QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity()) << 540;
    QTest::newRow("text") << QJsonValue(QStringLiteral("600")) << 600;
    QTest::newRow("text with blanks") << QJsonValue(QStringLiteral(" 75 ")) << 75;
    QTest::newRow("text with unicode blanks") << QJsonValue(QStringLiteral("\u00a075\u2003")) << 75;
    QTest::newRow("text with plus sign") << QJsonValue(QStringLiteral("+75")) << 75;
    QTest::newRow("text minus zero") << QJsonValue(QStringLiteral("-0")) << 0;
    QTest::newRow("text negative") << QJsonValue(QStringLiteral("-5")) << 540;
    QTest::newRow("text hexadecimal") << QJsonValue(QStringLiteral("0x4B")) << 75;
    QTest::newRow("text clock time") << QJsonValue(QStringLiteral("10:00")) << 540;
    QTest::newRow("text decimal") << QJsonValue(QStringLiteral("75.0")) << 540;
    QTest::newRow("text exponent") << QJsonValue(QStringLiteral("1e2")) << 540;
    QTest::newRow("text non-ASCII digits") << QJsonValue(QStringLiteral("\uff17\uff15")) << 540;
    QTest::newRow("text beyond 64 bits") << QJsonValue(QStringLiteral("99999999999999999999")) << 540;
    QTest::newRow("text empty") << QJsonValue(QString()) << 540;
    QTest::newRow("boolean") << QJsonValue(true) << 540;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 540;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 540;
    QTest::newRow("array") << QJsonValue(QJsonArray{600}) << 540;
    QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("m"), 600}}) << 540;
}

void TestWeeklySummarySchedule::normalizeMinutes()
{
    QFETCH(QJsonValue, input);
    QFETCH(int, expected);
    QCOMPARE(normalizeWeeklySummaryTimeMinutes(input), expected);
}

// Minutes outside 0..1439 give the 09:00 default instead of wrapping around; 75 minutes is 1 hour
// 15 minutes.
void TestWeeklySummarySchedule::timeOfDay_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QTime>("expected");
    QTest::newRow("midnight") << 0 << QTime(0, 0);
    QTest::newRow("75") << 75 << QTime(1, 15);
    QTest::newRow("default") << 540 << QTime(9, 0);
    QTest::newRow("last minute") << 1439 << QTime(23, 59);
    QTest::newRow("a day") << 1440 << QTime(9, 0);
    QTest::newRow("negative") << -1 << QTime(9, 0);
}

void TestWeeklySummarySchedule::timeOfDay()
{
    QFETCH(int, minutes);
    QFETCH(QTime, expected);
    QCOMPARE(weeklySummaryTimeOfDay(minutes), expected);
}

// The format is always a 24-hour clock with two-digit hours, whatever the locale prefers: en_US
// and ko_KR both show 18:30 with no day-period marker. The locale still supplies the separator, a
// dot for Finnish, and the digits: 545 minutes, which is 09:05, is written in Egyptian Arabic's
// own digits. Out-of-range minutes format as the default 09:00.
void TestWeeklySummarySchedule::formatTime_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("expected");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("en_US morning") << us << 540 << "09:00";
    QTest::newRow("en_US evening") << us << 1110 << "18:30";
    QTest::newRow("en_US midnight") << us << 0 << "00:00";
    QTest::newRow("en_US bad minutes") << us << 2000 << "09:00";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << 1110 << "18:30";
    QTest::newRow("ko_KR (marker first)") << QLocale(QLocale::Korean, QLocale::SouthKorea) << 1110 << "18:30";
    QTest::newRow("fi_FI (dot separator)") << QLocale(QLocale::Finnish, QLocale::Finland) << 1110 << "18.30";
    QTest::newRow("ar_EG (own digits)") << QLocale(QLocale::Arabic, QLocale::Egypt) << 545
                                        << QString::fromUtf8("\u0660\u0669:\u0660\u0665");
}

void TestWeeklySummarySchedule::formatTime()
{
    QFETCH(QLocale, locale);
    QFETCH(int, minutes);
    QFETCH(QString, expected);
    QCOMPARE(formatWeeklySummaryTime(locale, minutes), expected);
}

// Only blank text, or exactly Etc/UTC after trimming, counts as the fallback. The match is
// case-sensitive, and plain UTC is a different zone.
void TestWeeklySummarySchedule::fallbackTimezone_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blank") << "  " << true;
    QTest::newRow("Etc/UTC") << "Etc/UTC" << true;
    QTest::newRow("Etc/UTC with blanks") << " Etc/UTC " << true;
    QTest::newRow("UTC") << "UTC" << false;
    QTest::newRow("lower case") << "etc/utc" << false;
    QTest::newRow("Europe/Berlin") << "Europe/Berlin" << false;
}

void TestWeeklySummarySchedule::fallbackTimezone()
{
    QFETCH(QString, zone);
    QFETCH(bool, expected);
    QCOMPARE(isFallbackWeeklySummaryTimezone(zone), expected);
}

// The key is the start's date in its own zone. Years below 1000 are padded to four digits, and
// years beyond 9999 are written in full.
void TestWeeklySummarySchedule::startDateKey_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded month and day") << QDate(2026, 3, 2) << "2026-03-02";
    QTest::newRow("two digits") << QDate(2026, 12, 31) << "2026-12-31";
    QTest::newRow("short year") << QDate(987, 1, 5) << "0987-01-05";
    QTest::newRow("long year") << QDate(12345, 6, 7) << "12345-06-07";
}

void TestWeeklySummarySchedule::startDateKey()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    const QDateTime start(date, QTime(23, 30), QTimeZone("Asia/Kolkata"));
    // Start and end are the same instant here; only the start feeds the key.
    QCOMPARE((WeeklySummaryPeriod{start, start}.startDateKey()), expected);
}

// Each row gives the zone name, the raw weekday and minutes, and the current instant. It then
// gives the expected next send and period start as wall clock with offset, the expected start-date
// key, and the zone id both results must carry. An unusable zone name falls back to Etc/UTC, while
// the weekday and time are still honoured.
void TestWeeklySummarySchedule::schedule_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("weekday");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("next");  // wall clock and offset in the schedule's zone
    QTest::addColumn<QString>("start"); // same
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("zoneId");

    const QString berlin = QStringLiteral("Europe/Berlin");
    const QString newYork = QStringLiteral("America/New_York");
    const QString kolkata = QStringLiteral("Asia/Kolkata");
    const QString etcUtc = QStringLiteral("Etc/UTC");

    // Europe/Berlin, Monday 09:00.
    QTest::newRow("Berlin: due exactly now counts as past")
        << berlin << "monday" << 540 << "2026-03-02T09:00:00+01:00" << "2026-03-09T09:00:00+01:00"
        << "2026-03-02T09:00:00+01:00" << "2026-03-02" << berlin;
    // One second before the send, today's send is next and the period began a week earlier.
    QTest::newRow("Berlin: one second before the send")
        << berlin << "monday" << 540 << "2026-03-02T08:59:59+01:00" << "2026-03-02T09:00:00+01:00"
        << "2026-02-23T09:00:00+01:00" << "2026-02-23" << berlin;
    // Late on Sunday, the Monday send is hours away and the period still began the previous
    // Monday.
    QTest::newRow("Berlin: Sunday night")
        << berlin << "monday" << 540 << "2026-03-08T23:00:00+01:00" << "2026-03-09T09:00:00+01:00"
        << "2026-03-02T09:00:00+01:00" << "2026-03-02" << berlin;
    // " Friday " normalises to friday and 1440 minutes to the 540 default, so from Wednesday noon
    // the next send is Friday at 09:00.
    QTest::newRow("Berlin: raw weekday and minutes are normalised")
        << berlin << " Friday " << 1440 << "2026-03-04T12:00:00+01:00" << "2026-03-06T09:00:00+01:00"
        << "2026-02-27T09:00:00+01:00" << "2026-02-27" << berlin;
    // An abbreviation is not a weekday name, so the schedule uses Monday.
    QTest::newRow("Berlin: unknown weekday is Monday")
        << berlin << "fri" << 540 << "2026-03-04T12:00:00+01:00" << "2026-03-09T09:00:00+01:00"
        << "2026-03-02T09:00:00+01:00" << "2026-03-02" << berlin;
    // Across the changes the wall-clock time stays: 167 and 169 hours after the send.
    QTest::newRow("Berlin: into summer time")
        << berlin << "sunday" << 600 << "2026-03-22T10:00:00+01:00" << "2026-03-29T10:00:00+02:00"
        << "2026-03-22T10:00:00+01:00" << "2026-03-22" << berlin;
    QTest::newRow("Berlin: out of summer time")
        << berlin << "sunday" << 600 << "2026-10-18T10:00:00+02:00" << "2026-10-25T10:00:00+01:00"
        << "2026-10-18T10:00:00+02:00" << "2026-10-18" << berlin;
    // 02:30 does not exist on 29 March: it moves forward by the one-hour gap.
    QTest::newRow("Berlin: skipped time, before")
        << berlin << "sunday" << 150 << "2026-03-28T12:00:00+01:00" << "2026-03-29T03:30:00+02:00"
        << "2026-03-22T02:30:00+01:00" << "2026-03-22" << berlin;
    // At 03:00 summer time the wall clock is past 02:30, yet the moved send at 03:30 is still
    // ahead, so the period still starts the week before.
    QTest::newRow("Berlin: skipped time, after the change but before the send")
        << berlin << "sunday" << 150 << "2026-03-29T03:00:00+02:00" << "2026-03-29T03:30:00+02:00"
        << "2026-03-22T02:30:00+01:00" << "2026-03-22" << berlin;
    // At the moved send itself, a new period begins there; the following Sunday's 02:30 exists
    // again, at +02:00.
    QTest::newRow("Berlin: skipped time, at the send")
        << berlin << "sunday" << 150 << "2026-03-29T03:30:00+02:00" << "2026-04-05T02:30:00+02:00"
        << "2026-03-29T03:30:00+02:00" << "2026-03-29" << berlin;
    // 02:30 occurs twice on 25 October: the first occurrence (summer time) is the send.
    QTest::newRow("Berlin: repeated time, before")
        << berlin << "sunday" << 150 << "2026-10-24T12:00:00+02:00" << "2026-10-25T02:30:00+02:00"
        << "2026-10-18T02:30:00+02:00" << "2026-10-18" << berlin;
    // 02:45 in winter time, 01:45 UTC, comes after the first 02:30, 00:30 UTC. That first pass was
    // the send, so the period starts at it.
    QTest::newRow("Berlin: repeated time, during the second pass")
        << berlin << "sunday" << 150 << "2026-10-25T02:45:00+01:00" << "2026-11-01T02:30:00+01:00"
        << "2026-10-25T02:30:00+02:00" << "2026-10-25" << berlin;

    // America/New_York.
    QTest::newRow("New York: into summer time")
        << newYork << "monday" << 540 << "2026-03-02T09:00:00-05:00" << "2026-03-09T09:00:00-04:00"
        << "2026-03-02T09:00:00-05:00" << "2026-03-02" << newYork;
    QTest::newRow("New York: out of summer time")
        << newYork << "monday" << 540 << "2026-10-26T09:00:00-04:00" << "2026-11-02T09:00:00-05:00"
        << "2026-10-26T09:00:00-04:00" << "2026-10-26" << newYork;
    // The skipped 02:30 moves to 03:30 at the new offset, as in Berlin.
    QTest::newRow("New York: skipped time")
        << newYork << "sunday" << 150 << "2026-03-07T12:00:00-05:00" << "2026-03-08T03:30:00-04:00"
        << "2026-03-01T02:30:00-05:00" << "2026-03-01" << newYork;
    // 01:30 occurs twice here; the first pass, still at -04:00, is the send.
    QTest::newRow("New York: repeated time")
        << newYork << "sunday" << 90 << "2026-10-31T12:00:00-04:00" << "2026-11-01T01:30:00-04:00"
        << "2026-10-25T01:30:00-04:00" << "2026-10-25" << newYork;

    // Asia/Kolkata (+05:30): the weekday and the date key are those of the zone, not of UTC.
    QTest::newRow("Kolkata: before the send")
        << kolkata << "monday" << 540 << "2026-03-02T03:29:59Z" << "2026-03-02T09:00:00+05:30"
        << "2026-02-23T09:00:00+05:30" << "2026-02-23" << kolkata;
    // 20:00 UTC on Sunday is 01:30 on Monday in Kolkata, half an hour after the 01:00 send, so the
    // next send is a week away. In the row above, 03:29:59 UTC is 08:59:59 Monday in Kolkata, one
    // second before its send.
    QTest::newRow("Kolkata: already Monday while UTC is Sunday")
        << kolkata << "monday" << 60 << "2026-03-01T20:00:00Z" << "2026-03-09T01:00:00+05:30"
        << "2026-03-02T01:00:00+05:30" << "2026-03-02" << kolkata;

    // UTC and the fallbacks.
    const char *utcNow = "2026-03-04T12:00:00Z";
    QTest::newRow("Etc/UTC") << "Etc/UTC" << "monday" << 540 << utcNow << "2026-03-09T09:00:00+00:00"
                             << "2026-03-02T09:00:00+00:00" << "2026-03-02" << etcUtc;
    QTest::newRow("empty zone") << "" << "monday" << 540 << utcNow << "2026-03-09T09:00:00+00:00"
                                << "2026-03-02T09:00:00+00:00" << "2026-03-02" << etcUtc;
    QTest::newRow("blank zone") << "   " << "monday" << 540 << utcNow << "2026-03-09T09:00:00+00:00"
                                << "2026-03-02T09:00:00+00:00" << "2026-03-02" << etcUtc;
    // A name the zone database does not know gives Etc/UTC, and all times are computed in UTC.
    QTest::newRow("unknown zone") << "Mars/Olympus" << "monday" << 540 << utcNow << "2026-03-09T09:00:00+00:00"
                                  << "2026-03-02T09:00:00+00:00" << "2026-03-02" << etcUtc;
    QTest::newRow("zone in the wrong case") << "europe/berlin" << "monday" << 540 << utcNow
                                            << "2026-03-09T09:00:00+00:00" << "2026-03-02T09:00:00+00:00"
                                            << "2026-03-02" << etcUtc;
    QTest::newRow("a path is no zone") << "../zoneinfo/Europe/Berlin" << "monday" << 540 << utcNow
                                       << "2026-03-09T09:00:00+00:00" << "2026-03-02T09:00:00+00:00"
                                       << "2026-03-02" << etcUtc;
    QTest::newRow("an offset is no zone") << "UTC+05:00" << "monday" << 540 << utcNow
                                          << "2026-03-09T09:00:00+00:00" << "2026-03-02T09:00:00+00:00"
                                          << "2026-03-02" << etcUtc;
    // Plain UTC is a valid id of its own and is not rewritten to Etc/UTC.
    QTest::newRow("UTC is a zone of its own") << "UTC" << "monday" << 540 << utcNow << "2026-03-09T09:00:00+00:00"
                                              << "2026-03-02T09:00:00+00:00" << "2026-03-02" << "UTC";
    // Blanks around a valid name are trimmed before the lookup.
    QTest::newRow("trimmed zone") << " Europe/Berlin " << "monday" << 540 << utcNow << "2026-03-09T09:00:00+01:00"
                                  << "2026-03-02T09:00:00+01:00" << "2026-03-02" << berlin;

    // Rolling over the month and the year.
    QTest::newRow("next run in the next year")
        << "Etc/UTC" << "friday" << 540 << "2026-12-31T10:00:00Z" << "2027-01-01T09:00:00+00:00"
        << "2026-12-25T09:00:00+00:00" << "2026-12-25" << etcUtc;
    // One minute before the Thursday send, the period still began in the previous year, and its
    // key carries that year.
    QTest::newRow("period from the previous year")
        << "Etc/UTC" << "thursday" << 600 << "2027-01-07T09:59:00Z" << "2027-01-07T10:00:00+00:00"
        << "2026-12-31T10:00:00+00:00" << "2026-12-31" << etcUtc;
}

void TestWeeklySummarySchedule::schedule()
{
    QFETCH(QString, zone);
    QFETCH(QString, weekday);
    QFETCH(int, minutes);
    QFETCH(QString, now);
    QFETCH(QString, next);
    QFETCH(QString, start);
    QFETCH(QString, key);
    QFETCH(QString, zoneId);

    const QDateTime nowValue = iso(now);

    const QDateTime nextRun = nextWeeklySummaryAt(nowValue, minutes, zone, weekday);
    QCOMPARE(wallWithOffset(nextRun), next);
    // The text checks the zone's wall clock and offset; the QDateTime comparison checks the
    // instant itself.
    QCOMPARE(nextRun, iso(next));
    // Fallback rows must carry Etc/UTC here, even when the name asked for was empty or unknown.
    QCOMPARE(QString::fromUtf8(nextRun.timeZone().id()), zoneId);

    const WeeklySummaryPeriod period = currentWeeklySummaryPeriod(nowValue, minutes, zone, weekday);
    QCOMPARE(wallWithOffset(period.start), start);
    QCOMPARE(period.start, iso(start));
    // The period ends at the given instant itself; the zone check below shows it is expressed in
    // the schedule's zone.
    QCOMPARE(period.end, nowValue);
    QCOMPARE(QString::fromUtf8(period.start.timeZone().id()), zoneId);
    QCOMPARE(QString::fromUtf8(period.end.timeZone().id()), zoneId);
    QCOMPARE(period.startDateKey(), key);
}

// Five representations of one instant must give identical wall-clock results: UTC, a fixed -07:00
// offset, two named zones and the host's local time. So only the instant matters, not its zone or
// the machine's zone.
void TestWeeklySummarySchedule::sameInstantInAnyZoneGivesSameResult()
{
    const QDateTime utc = iso(QStringLiteral("2026-03-08T22:15:30.250Z"));
    const QList<QDateTime> forms = {
        utc,
        utc.toOffsetFromUtc(-7 * 3600),
        utc.toTimeZone(QTimeZone("Asia/Kolkata")),
        utc.toTimeZone(QTimeZone("America/New_York")),
        utc.toLocalTime(),
    };
    const QString zone = QStringLiteral("Europe/Berlin");
    const QDateTime expectedNext = nextWeeklySummaryAt(utc, 540, zone, QStringLiteral("monday"));
    const WeeklySummaryPeriod expectedPeriod = currentWeeklySummaryPeriod(utc, 540, zone, QStringLiteral("monday"));
    // 22:15:30 UTC on Sunday is 23:15:30 in Berlin at +01:00, so the Monday 09:00 send is the next
    // morning.
    QCOMPARE(wallWithOffset(expectedNext), QStringLiteral("2026-03-09T09:00:00+01:00"));
    QCOMPARE(expectedPeriod.end.toMSecsSinceEpoch(), utc.toMSecsSinceEpoch()); // milliseconds kept
    for (const QDateTime &now : forms) {
        const QDateTime next = nextWeeklySummaryAt(now, 540, zone, QStringLiteral("monday"));
        const WeeklySummaryPeriod period = currentWeeklySummaryPeriod(now, 540, zone, QStringLiteral("monday"));
        QCOMPARE(wallWithOffset(next), wallWithOffset(expectedNext));
        QCOMPARE(wallWithOffset(period.start), wallWithOffset(expectedPeriod.start));
        QCOMPARE(wallWithOffset(period.end), wallWithOffset(expectedPeriod.end));
        QCOMPARE(period.startDateKey(), expectedPeriod.startDateKey());
    }
}

// Every row starts at 00:00 UTC on a Tuesday, and none uses Tuesday or Wednesday, so nine days
// hold one send of the chosen weekday.
void TestWeeklySummarySchedule::weekAcrossDaylightSavingChange_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("weekday");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("from"); // the sweep covers nine days from here

    QTest::newRow("Berlin spring, 09:00") << "Europe/Berlin" << "sunday" << 540 << "2026-03-24T00:00:00Z";
    QTest::newRow("Berlin spring, skipped 02:30") << "Europe/Berlin" << "sunday" << 150 << "2026-03-24T00:00:00Z";
    QTest::newRow("Berlin autumn, repeated 02:30") << "Europe/Berlin" << "sunday" << 150 << "2026-10-20T00:00:00Z";
    QTest::newRow("Berlin autumn, Monday 09:00") << "Europe/Berlin" << "monday" << 540 << "2026-10-20T00:00:00Z";
    QTest::newRow("New York spring, skipped 02:30") << "America/New_York" << "sunday" << 150 << "2026-03-03T00:00:00Z";
    QTest::newRow("New York autumn, repeated 01:30") << "America/New_York" << "sunday" << 90 << "2026-10-27T00:00:00Z";
    QTest::newRow("Kolkata, no change") << "Asia/Kolkata" << "friday" << 1439 << "2026-03-24T00:00:00Z";
    QTest::newRow("UTC, no change") << "Etc/UTC" << "saturday" << 0 << "2026-03-24T00:00:00Z";
}

// Every quarter of an hour over nine days: both computations agree on the one instant of each send.
void TestWeeklySummarySchedule::weekAcrossDaylightSavingChange()
{
    QFETCH(QString, zone);
    QFETCH(QString, weekday);
    QFETCH(int, minutes);
    QFETCH(QString, from);

    const QTimeZone tz(zone.toLatin1());
    const QTime timeOfDay = weeklySummaryTimeOfDay(minutes);
    // indexOf gives 0 for monday; adding one matches QDate::dayOfWeek, where Monday is 1 and
    // Sunday is 7.
    const int targetDay = QStringList{"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"}
                              .indexOf(weekday) + 1;
    QSet<qint64> sends;
    // Quarter-hour steps over nine days: 9 × 96 = 864 instants.
    for (QDateTime now = iso(from); now < iso(from).addDays(9); now = now.addSecs(15 * 60)) {
        const QDateTime next = nextWeeklySummaryAt(now, minutes, zone, weekday);
        const WeeklySummaryPeriod period = currentWeeklySummaryPeriod(now, minutes, zone, weekday);
        // Each instant lies in the half-open span from the period start, inclusive, to the next
        // send, exclusive.
        QVERIFY2(period.start <= now && now < next, qPrintable(now.toString(Qt::ISODate)));
        for (const QDateTime &send : {next, period.start}) {
            QCOMPARE(send.timeZone(), tz);
            QCOMPARE(send.date().dayOfWeek(), targetDay);
            // The wall-clock time is kept, except where the day skips it (then it moves by the gap).
            const int drift = timeOfDay.secsTo(send.time());
            // Only 0 or one hour is allowed: a skipped 02:30 lands at 03:30, and a repeated time
            // uses its first pass.
            QVERIFY2(drift == 0 || drift == 3600, qPrintable(wallWithOffset(send)));
            // The same instant from both computations: the period that starts at a send is the
            // one the previous second's next run announced.
            QCOMPARE(currentWeeklySummaryPeriod(send, minutes, zone, weekday).start, send);
            // Asking one second before a send must announce that very send.
            QCOMPARE(nextWeeklySummaryAt(send.addSecs(-1), minutes, zone, weekday), send);
            // Collected as seconds, so a send reached from many instants counts once.
            sends.insert(send.toSecsSinceEpoch());
        }
    }
    QCOMPARE(sends.size(), 3); // the send before the sweep, the one inside it and the one after
}

void TestWeeklySummarySchedule::detectLocalTimezone_data()
{
    QTest::addColumn<int>("setup"); // 0 answering plug-in, 1 failing plug-in, 2 none, 3 wrong type
    QTest::addColumn<QString>("expected");
    QTest::newRow("host answers") << 0 << "America/New_York";
    QTest::newRow("asking fails") << 1 << "Etc/UTC";
    QTest::newRow("no plug-in") << 2 << "Etc/UTC";
    QTest::newRow("plug-in of another type") << 3 << "Etc/UTC";
}

// Uses a registry of its own, not the shared instance, so nothing registered here reaches other
// tests. Setup 2 leaves it empty. A failing, absent or wrongly typed plug-in gives Etc/UTC instead
// of an error.
void TestWeeklySummarySchedule::detectLocalTimezone()
{
    QFETCH(int, setup);
    QFETCH(QString, expected);
    PPluginRegistry registry;
    const QString name = QString::fromLatin1(PTimeZonePlugin::pluginName);
    if (setup == 0 || setup == 1) {
        auto plugin = std::make_shared<FakeTimeZonePlugin>();
        if (setup == 0)
            plugin->answer = QStringLiteral("America/New_York");
        registry.registerPlugin(name, plugin);
    } else if (setup == 3) {
        // A plug-in registered under the right name but of the wrong type is treated as if none
        // were registered.
        registry.registerPlugin(name, std::make_shared<WrongPlugin>());
    }
    QCOMPARE(PTestWait::result(detectLocalTimezoneIdentifier(registry)), expected);
}

P_TEST_GUILESS_MAIN(TestWeeklySummarySchedule)
#include "test_weekly_summary_schedule.moc"
