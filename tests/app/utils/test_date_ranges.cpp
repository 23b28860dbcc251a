/*
 * Checks that last24HoursStart steps back exactly 86,400 seconds and keeps the caller's zone.
 * Across a daylight-saving change, the wall-clock time therefore moves by the hour gained or lost
 * instead of staying the same. Data rows cover both Berlin changes, a plain day and a UTC year
 * boundary. A separate case checks fractional digits finer than milliseconds.
 */
#include "app/utils/date_ranges.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimeZone>

class TestDateRanges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void last24HoursStartIsExactly24HoursEarlier_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("expected");
        const QTimeZone berlin("Europe/Berlin");
        // Spring forward in Berlin on 2026-03-29 (02:00 → 03:00): 24 hours before 12:00 is 11:00
        // the day before, not 12:00.
        QTest::newRow("after spring forward") << QDateTime(QDate(2026, 3, 29), QTime(12, 0), berlin)
                                              << QDateTime(QDate(2026, 3, 28), QTime(11, 0), berlin);
        // Fall back on 2026-10-25 (03:00 → 02:00): 24 hours before 12:00 is 13:00 the day before.
        QTest::newRow("after fall back") << QDateTime(QDate(2026, 10, 25), QTime(12, 0), berlin)
                                         << QDateTime(QDate(2026, 10, 24), QTime(13, 0), berlin);
        QTest::newRow("plain day") << QDateTime(QDate(2026, 1, 15), QTime(8, 30, 15, 250), berlin)
                                   << QDateTime(QDate(2026, 1, 14), QTime(8, 30, 15, 250), berlin);
        // In UTC the 24 hours cross into the previous year, with the wall clock unchanged.
        QTest::newRow("utc, across a year") << QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)
                                            << QDateTime(QDate(2025, 12, 31), QTime(0, 0), Qt::UTC);
    }

    void last24HoursStartIsExactly24HoursEarlier()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        const QDateTime start = last24HoursStart(now);
        QCOMPARE(start, expected);
        // Elapsed seconds, not a wall-clock difference: from 11:00 before the spring change to
        // 12:00 after it is 24 hours, though the clocks show 25.
        QCOMPARE(start.secsTo(now), 86400);
        QCOMPARE(start.timeZone(), now.timeZone());
    }

    void last24HoursStartKeepsMicroseconds()
    {
        const auto now = *PUtcTimestamp::parse(u"2026-03-29T10:00:00.123456Z");
        // All six fractional digits survive the subtraction.
        QCOMPARE(last24HoursStart(now), *PUtcTimestamp::parse(u"2026-03-28T10:00:00.123456Z"));
    }
};

P_TEST_GUILESS_MAIN(TestDateRanges)
#include "test_date_ranges.moc"
