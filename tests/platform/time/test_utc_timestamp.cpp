/*
 * Checks a UTC timestamp kept as signed microseconds since the epoch. It covers parsing of ISO
 * 8601 forms with zones, offsets and space separators, refusal of malformed or out-of-range
 * fields, formatting with six fraction digits, and round trips. It also covers agreement with
 * QDateTime's calendar, comparison, saturating arithmetic and conversion to and from QDateTime.
 * Most expected values are built with utcMicros, so they rest on Qt's calendar rather than on the
 * code under test.
 */
#include "platform/time/utc_timestamp.h"

#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QSet>
#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;

namespace {

// Microseconds since the epoch of a UTC wall-clock time, computed through QDateTime.
qint64 utcMicros(int y, int mo, int d, int h, int mi, int s, qint64 micros = 0)
{
    // QDateTime carries only milliseconds, so the sub-millisecond part is added after scaling;
    // 00:00:01 plus 5 micros gives 1000 × 1000 + 5 = 1000005.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch() * 1000 + micros;
}

// Microseconds in one hour, used by the offset rows.
constexpr qint64 kHour = 3600LL * 1000000;

} // namespace

class TestUtcTimestamp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesIsoForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("micros");
        const qint64 base = utcMicros(2026, 1, 2, 3, 4, 5);
        QTest::newRow("offset +00:00, 6 digits") << "2026-01-02T03:04:05.123456+00:00" << base + 123456;
        QTest::newRow("Z") << "2026-01-02T03:04:05.123456Z" << base + 123456;
        QTest::newRow("lower-case z and t") << "2026-01-02t03:04:05.123456z" << base + 123456;
        QTest::newRow("no zone is UTC") << "2026-01-02T03:04:05.123456" << base + 123456;
        QTest::newRow("no fraction") << "2026-01-02T03:04:05Z" << base;
        // Missing seconds count as zero, which puts the result five seconds before base.
        QTest::newRow("no seconds") << "2026-01-02T03:04Z" << base - 5000000;
        QTest::newRow("date only") << "2026-01-02" << utcMicros(2026, 1, 2, 0, 0, 0);
        QTest::newRow("1 fraction digit") << "2026-01-02T03:04:05.1Z" << base + 100000;
        QTest::newRow("3 fraction digits") << "2026-01-02T03:04:05.123Z" << base + 123000;
        QTest::newRow("comma fraction") << "2026-01-02T03:04:05,5Z" << base + 500000;
        // More than six fraction digits are cut, not rounded, so .9999999 gives 999999 micros
        // instead of carrying into the next second; nine digits is the most that is read, as ten
        // are refused below.
        QTest::newRow("9 fraction digits cut") << "2026-01-02T03:04:05.123456789Z" << base + 123456;
        QTest::newRow("7 digits not rounded") << "2026-01-02T03:04:05.9999999Z" << base + 999999;
        // An offset is subtracted to reach UTC: 03:04:05+02:00 is 01:04:05 UTC, so base − 2 h, and
        // −0530 adds 5 h 30 min.
        QTest::newRow("+02:00") << "2026-01-02T03:04:05+02:00" << base - 2 * kHour;
        QTest::newRow("-0530") << "2026-01-02T03:04:05-0530" << base + 5 * kHour + 30LL * 60 * 1000000;
        QTest::newRow("PostgreSQL +00") << "2026-01-02 03:04:05.123456+00" << base + 123456;
        QTest::newRow("PostgreSQL +05:30") << "2026-01-02 03:04:05.5+05:30" << base + 500000 - 5 * kHour - 30LL * 60 * 1000000;
        QTest::newRow("offset with seconds") << "2026-01-02T03:04:05+00:00:30" << base - 30000000;
        // The offset can move the instant to another UTC day: 23:30 at −04:00 is 03:30 on the next
        // day.
        QTest::newRow("offset crosses the date") << "2026-01-01T23:30:00-04:00" << utcMicros(2026, 1, 2, 3, 30, 0);
        QTest::newRow("leap day") << "2024-02-29T12:00:00Z" << utcMicros(2024, 2, 29, 12, 0, 0);
        QTest::newRow("leap day 2000") << "2000-02-29T00:00:00Z" << utcMicros(2000, 2, 29, 0, 0, 0);
        QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << qint64(0);
        // One microsecond before the epoch is −1, so negative values address the last microseconds
        // of 1969.
        QTest::newRow("before epoch") << "1969-12-31T23:59:59.999999Z" << qint64(-1);
        QTest::newRow("year 1") << "0001-01-01T00:00:00Z" << utcMicros(1, 1, 1, 0, 0, 0);
        QTest::newRow("last instant of 9999") << "9999-12-31T23:59:59.999999Z" << utcMicros(9999, 12, 31, 23, 59, 59, 999999);
    }

    void parsesIsoForms()
    {
        QFETCH(QString, text);
        QFETCH(qint64, micros);
        const std::optional<PUtcTimestamp> parsed = PUtcTimestamp::parse(text);
        QVERIFY2(parsed, qPrintable(text));
        QCOMPARE(parsed->microsecondsSinceEpoch(), micros);
    }

    void rejectsBadInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("garbage") << "yesterday";
        QTest::newRow("month 13") << "2026-13-01T00:00:00Z";
        QTest::newRow("month 0") << "2026-00-10T00:00:00Z";
        QTest::newRow("day 0") << "2026-01-00T00:00:00Z";
        QTest::newRow("Feb 30") << "2026-02-30T00:00:00Z";
        // Days are checked against the month and leap year: 2026 is a common year, and 1900 is a
        // century not divisible by 400, so it has no 29 February.
        QTest::newRow("Feb 29 of a common year") << "2026-02-29T00:00:00Z";
        QTest::newRow("Feb 29 of 1900") << "1900-02-29T00:00:00Z";
        QTest::newRow("April 31") << "2026-04-31T00:00:00Z";
        QTest::newRow("hour 24") << "2026-01-02T24:00:00Z";
        QTest::newRow("minute 60") << "2026-01-02T03:60:00Z";
        // Second 60 is refused, so leap seconds cannot be expressed.
        QTest::newRow("second 60") << "2026-01-02T03:04:60Z";
        QTest::newRow("10 fraction digits") << "2026-01-02T03:04:05.1234567890Z";
        QTest::newRow("dot without digits") << "2026-01-02T03:04:05.Z";
        QTest::newRow("trailing text") << "2026-01-02T03:04:05Z junk";
        // Text or whitespace on either side is refused; the whole string must be the timestamp.
        QTest::newRow("leading space") << " 2026-01-02T03:04:05Z";
        QTest::newRow("two-digit year") << "26-01-02T03:04:05Z";
        QTest::newRow("one-digit month") << "2026-1-02T03:04:05Z";
        QTest::newRow("separator only") << "2026-01-02T";
        QTest::newRow("hour only") << "2026-01-02T03";
        QTest::newRow("bad separator") << "2026-01-02X03:04:05Z";
        QTest::newRow("offset hour 24") << "2026-01-02T03:04:05+24:00";
        QTest::newRow("offset minute 60") << "2026-01-02T03:04:05+01:60";
        QTest::newRow("offset dangling colon") << "2026-01-02T03:04:05+01:";
        QTest::newRow("offset one digit") << "2026-01-02T03:04:05+1";
        QTest::newRow("zone twice") << "2026-01-02T03:04:05Z+00:00";
        // Digits from other scripts are refused; only ASCII digits are read.
        QTest::newRow("non-ASCII digits") << QStringLiteral("٢٠٢٦-01-02T03:04:05Z");
    }

    void rejectsBadInput()
    {
        QFETCH(QString, text);
        QVERIFY(!PUtcTimestamp::parse(text).has_value());
    }

    void formats_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("z");
        QTest::addColumn<QString>("offset");
        const qint64 base = utcMicros(2026, 1, 2, 3, 4, 5);
        QTest::newRow("microseconds") << base + 123456 << "2026-01-02T03:04:05.123456Z"
                                      << "2026-01-02T03:04:05.123456+00:00";
        // The two zone styles differ only in their suffix, and six fraction digits are written
        // even when they are all zero.
        QTest::newRow("whole second keeps six digits") << base << "2026-01-02T03:04:05.000000Z"
                                                       << "2026-01-02T03:04:05.000000+00:00";
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000000Z" << "1970-01-01T00:00:00.000000+00:00";
        // Negative values are split by flooring, so −1 formats as the last microsecond of the
        // previous second.
        QTest::newRow("one microsecond before epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z"
                                                      << "1969-12-31T23:59:59.999999+00:00";
        QTest::newRow("leap day") << utcMicros(2024, 2, 29, 23, 59, 59, 1) << "2024-02-29T23:59:59.000001Z"
                                  << "2024-02-29T23:59:59.000001+00:00";
        // Past year 9999 the year is written with a sign and six digits, the expanded ISO 8601
        // form.
        QTest::newRow("year 10000") << utcMicros(9999, 12, 31, 23, 59, 59, 999999) + 1
                                    << "+010000-01-01T00:00:00.000000Z" << "+010000-01-01T00:00:00.000000+00:00";
    }

    void formats()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, z);
        QFETCH(QString, offset);
        const PUtcTimestamp timestamp = PUtcTimestamp::fromMicrosecondsSinceEpoch(micros);
        QCOMPARE(timestamp.toIsoString(), z);
        QCOMPARE(timestamp.toIsoString(PUtcTimestamp::ZoneStyle::Offset), offset);
    }

    void roundTrips_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::newRow("now-ish") << utcMicros(2026, 5, 17, 18, 19, 20, 654321);
        QTest::newRow("epoch") << qint64(0);
        // About 30 years of 365 days before the epoch, minus 7 micros so the fraction is not zero.
        QTest::newRow("negative") << qint64(-86400LL * 1000000 * 365 * 30 - 7);
        QTest::newRow("year 1") << utcMicros(1, 1, 1, 0, 0, 0);
        QTest::newRow("end of 9999") << utcMicros(9999, 12, 31, 23, 59, 59, 999999);
        QTest::newRow("century leap day") << utcMicros(2000, 2, 29, 6, 7, 8, 9);
    }

    void roundTrips()
    {
        QFETCH(qint64, micros);
        const PUtcTimestamp timestamp = PUtcTimestamp::fromMicrosecondsSinceEpoch(micros);
        // Each value is formatted in both zone styles and parsed back, so formatting and parsing
        // must agree for negative values and at both ends of the four-digit year range.
        for (auto zone : {PUtcTimestamp::ZoneStyle::Z, PUtcTimestamp::ZoneStyle::Offset}) {
            const std::optional<PUtcTimestamp> back = PUtcTimestamp::parse(timestamp.toIsoString(zone));
            QVERIFY(back);
            QCOMPARE(*back, timestamp);
        }
    }

    // Covers 1900 (not a leap year), 2000 (a leap year) and 2100, about 74,000 days. Qt writes 16
    // ms as .016, and the appended 000 widens that to the six-digit microsecond field followed by
    // Z.
    void formatterAgreesWithQDateTimeOverManyDays()
    {
        // Every day from 1899 to 2101 at a fixed time of day, against Qt's calendar.
        QDate date(1899, 1, 1);
        while (date.year() <= 2101) {
            const QDateTime dateTime(date, QTime(13, 14, 15, 16), Qt::UTC);
            const PUtcTimestamp timestamp = PUtcTimestamp::fromDateTime(dateTime);
            const QString expected = dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000Z");
            QCOMPARE(timestamp.toIsoString(), expected);
            date = date.addDays(1);
        }
    }

    void comparesAndComputes()
    {
        const PUtcTimestamp a = *PUtcTimestamp::parse(u"2026-01-02T03:04:05.000001Z");
        // b names the same instant as a through a +02:00 offset, so the two compare equal and hash
        // alike, which leaves two elements in the set at the end.
        const PUtcTimestamp b = *PUtcTimestamp::parse(u"2026-01-02T05:04:05.000001+02:00");
        const PUtcTimestamp c = a + 1us;
        QVERIFY(a == b);
        QVERIFY(a < c && c > a && a <= b && a != c);
        QCOMPARE(c - a, 1us);
        QCOMPARE(a - c, -1us);
        QCOMPARE((a + 2h).toIsoString(), QStringLiteral("2026-01-02T05:04:05.000001Z"));
        QCOMPARE((a - 1500ms).toIsoString(), QStringLiteral("2026-01-02T03:04:03.500001Z"));
        // 59 days after 2 January 2026: 29 days reach 31 January, 28 more reach 28 February (2026
        // has no 29th), and 2 more give 2 March.
        QCOMPARE((a + std::chrono::days(59)).toIsoString(), QStringLiteral("2026-03-02T03:04:05.000001Z"));
        PUtcTimestamp d = a;
        // Adding 1 s gives 03:04:06.000001; taking away 1 µs lands exactly on the whole second.
        d += 1s;
        d -= 1us;
        QCOMPARE(d.toIsoString(), QStringLiteral("2026-01-02T03:04:06.000000Z"));
        QCOMPARE(QSet<PUtcTimestamp>({a, b, c}).size(), 2);
    }

    void arithmeticSaturatesInsteadOfOverflowing()
    {
        // Results clamp at the qint64 range. Adding past the maximum stays at the maximum, and max
        // − min saturates at microseconds::max. Milliseconds too large to scale by 1000 saturate
        // to the maximum instant.
        const auto max = PUtcTimestamp::fromMicrosecondsSinceEpoch(std::numeric_limits<qint64>::max());
        const auto min = PUtcTimestamp::fromMicrosecondsSinceEpoch(std::numeric_limits<qint64>::min());
        QCOMPARE((max + 1us), max);
        QCOMPARE((min - 1us), min);
        QCOMPARE(max - min, std::chrono::microseconds::max());
        QCOMPARE(PUtcTimestamp::fromMillisecondsSinceEpoch(std::numeric_limits<qint64>::max()), max);
    }

    void convertsToAndFromQDateTime()
    {
        const PUtcTimestamp timestamp = *PUtcTimestamp::parse(u"2026-01-02T03:04:05.123999Z");
        // toDateTime floors to milliseconds, so .123999 becomes 123 ms and −1 µs becomes −1 ms
        // rather than 0.
        const QDateTime dateTime = timestamp.toDateTime();
        QCOMPARE(dateTime.timeSpec(), Qt::UTC);
        QCOMPARE(dateTime, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 123), Qt::UTC)); // rounded down
        QCOMPARE(PUtcTimestamp::fromMicrosecondsSinceEpoch(-1).toDateTime().toMSecsSinceEpoch(), -1);

        // A QDateTime at a fixed +2 h offset is converted to UTC, 05:04 to 03:04; an invalid
        // QDateTime throws PArgumentError instead.
        const QDateTime plus2(QDate(2026, 1, 2), QTime(5, 4, 5, 123), QTimeZone(2 * 3600));
        QCOMPARE(PUtcTimestamp::fromDateTime(plus2).toIsoString(), QStringLiteral("2026-01-02T03:04:05.123000Z"));
        QVERIFY_THROWS_EXCEPTION(PArgumentError, PUtcTimestamp::fromDateTime(QDateTime()));
    }

    void nowIsNearTheSystemClock()
    {
        // now() is bracketed by two readings of the system clock in milliseconds; a
        // default-constructed timestamp is the epoch.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const PUtcTimestamp now = PUtcTimestamp::now();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(now.millisecondsSinceEpoch() >= before);
        QVERIFY(now.millisecondsSinceEpoch() <= after);
        QCOMPARE(PUtcTimestamp().microsecondsSinceEpoch(), 0);
    }
};

P_TEST_MAIN(TestUtcTimestamp)
#include "test_utc_timestamp.moc"
