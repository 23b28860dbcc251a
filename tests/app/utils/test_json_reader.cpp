/*
 * Pins how PJsonReader::optionalTruncatedInt turns a JSON field into an optional int under its two
 * out-of-range policies. Each reader wraps one object under the name rows, which prefixes the
 * field path in error messages. Values inside int's range, null and absence read the same under
 * both policies. Past the range, clamp saturates, while fail throws a format error that carries
 * the number as its source. Non-finite numbers and non-numbers are refused, with the exception
 * type depending on the case and the policy.
 */
#include "app/utils/json_reader.h"

#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QJsonObject>
#include <QTest>

#include <limits>
#include <optional>

using Policy = PJsonReader::OutOfRange;

class TestJsonReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both policies read the same inside int's range: the fraction dropped toward zero, the
    // range's ends included; missing and null give none.
    void truncatedIntInsideTheRange_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("whole") << QJsonValue(7) << std::optional<int>(7);
        QTest::newRow("fraction") << QJsonValue(12.9) << std::optional<int>(12);
        QTest::newRow("negative fraction") << QJsonValue(-3.7) << std::optional<int>(-3);
        QTest::newRow("int's maximum") << QJsonValue(double(std::numeric_limits<int>::max()))
                                       << std::optional<int>(std::numeric_limits<int>::max());
        // The fraction is dropped before the range is judged: 2147483647.9 becomes 2147483647,
        // which fits, so neither policy objects.
        QTest::newRow("just past the maximum, cut back in") << QJsonValue(2147483647.9)
                                                            << std::optional<int>(std::numeric_limits<int>::max());
        QTest::newRow("int's minimum") << QJsonValue(double(std::numeric_limits<int>::min()))
                                       << std::optional<int>(std::numeric_limits<int>::min());
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << std::optional<int>();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << std::optional<int>();
    }
    void truncatedIntInsideTheRange()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<int>, expected);
        QJsonObject row;
        // The missing case leaves the key out of the object entirely, rather than storing an
        // undefined value under it.
        if (!value.isUndefined())
            row.insert(QStringLiteral("count"), value);
        const PJsonReader reader(row, QStringLiteral("rows"));
        // Both policies are held to the same expectation on every row.
        QCOMPARE(reader.optionalTruncatedInt(QStringLiteral("count"), Policy::clamp), expected);
        QCOMPARE(reader.optionalTruncatedInt(QStringLiteral("count"), Policy::fail), expected);
    }

    void truncatedIntBeyondTheRange_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("clamped");
        // 2147483648.0 has no fraction to drop and is one past int's maximum, so clamp gives the
        // maximum while fail throws.
        QTest::newRow("one past the maximum") << 2147483648.0 << std::numeric_limits<int>::max();
        QTest::newRow("huge") << 1e300 << std::numeric_limits<int>::max();
        QTest::newRow("one below the minimum") << -2147483649.0 << std::numeric_limits<int>::min();
        QTest::newRow("hugely negative") << -1e300 << std::numeric_limits<int>::min();
    }
    void truncatedIntBeyondTheRange()
    {
        QFETCH(double, value);
        QFETCH(int, clamped);
        const PJsonReader reader(QJsonObject{{QStringLiteral("count"), value}}, QStringLiteral("rows"));
        QCOMPARE(reader.optionalTruncatedInt(QStringLiteral("count"), Policy::clamp), std::optional<int>(clamped));
        try {
            reader.optionalTruncatedInt(QStringLiteral("count"), Policy::fail);
            QFAIL("the number was read");
        } catch (const PFormatException &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("FormatException: rows.count: out of range"));
            // The exception's source is the raw number as QString::number formats it.
            QCOMPARE(e.source(), QString::number(value));
        }
    }

    // Parsed JSON holds no such number; one made in code is refused rather than cast.
    void truncatedIntNotFinite_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity();
    }
    void truncatedIntNotFinite()
    {
        QFETCH(double, value);
        const PJsonReader reader(QJsonObject{{QStringLiteral("count"), value}}, QStringLiteral("rows"));
        try {
            // Under clamp a non-finite value is a type error, not something to saturate; under
            // fail the same value becomes a format error.
            reader.optionalTruncatedInt(QStringLiteral("count"), Policy::clamp);
            QFAIL("the number was clamped");
        } catch (const PTypeError &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("TypeError: rows.count: expected a finite number, got number"));
        }
        QVERIFY_THROWS_EXCEPTION(PFormatException, reader.optionalTruncatedInt(QStringLiteral("count"), Policy::fail));
    }

    void truncatedIntOfAnotherKindFails()
    {
        const PJsonReader reader(QJsonObject{{QStringLiteral("count"), QStringLiteral("7")}}, QStringLiteral("rows"));
        // A numeric string is never converted, whichever policy is asked for.
        for (const Policy policy : {Policy::clamp, Policy::fail}) {
            try {
                reader.optionalTruncatedInt(QStringLiteral("count"), policy);
                QFAIL("the text was read as a number");
            } catch (const PTypeError &e) {
                QCOMPARE(QString::fromUtf8(e.what()),
                         QStringLiteral("TypeError: rows.count: expected a number or null, got text"));
            }
        }
    }
};

P_TEST_GUILESS_MAIN(TestJsonReader)
#include "test_json_reader.moc"
