/*
 * Checks the retry policy: the delays of the default schedule and when it gives up, the error
 * kinds it never retries, that container options fall back to it, that a quick variant keeps its
 * decisions, and how a Retry choice reports off, default or custom. Each test builds a
 * std::exception_ptr and calls the schedule directly with a retry count.
 */
#include "platform/state/provider_container_options.h"
#include "platform/state/retry.h"

#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;
using Delay = std::optional<std::chrono::milliseconds>;

// Registers std::optional<milliseconds> with Qt's meta-type system so it can be a QTest data
// column and be read back by QFETCH; an empty optional means the schedule gives up.
Q_DECLARE_METATYPE(Delay)

class TestRetry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultScheduleIsPinned_data();
    void defaultScheduleIsPinned();
    void programmingErrorsAreNeverRetried_data();
    void programmingErrorsAreNeverRetried();
    void containerOptionsUseTheDefaultSchedule();
    void quickScheduleKeepsTheDecisions();
    void choices();
};

// The delay doubles from 200 ms for each retry, so count 5 gives 200 × 2^5 = 6400. Counts 6 to 9
// stay at 6400 ms instead of going on to 12800. From 10 on, the value of defaultMaxRetries, the
// delay is empty.
void TestRetry::defaultScheduleIsPinned_data()
{
    QTest::addColumn<int>("retryCount");
    QTest::addColumn<Delay>("delay");
    QTest::newRow("0") << 0 << Delay(200ms);
    QTest::newRow("1") << 1 << Delay(400ms);
    QTest::newRow("2") << 2 << Delay(800ms);
    QTest::newRow("3") << 3 << Delay(1600ms);
    QTest::newRow("4") << 4 << Delay(3200ms);
    QTest::newRow("5") << 5 << Delay(6400ms);
    QTest::newRow("6 capped") << 6 << Delay(6400ms);
    QTest::newRow("9 capped") << 9 << Delay(6400ms);
    QTest::newRow("10: gives up") << 10 << Delay();
    QTest::newRow("11: gives up") << 11 << Delay();
}

void TestRetry::defaultScheduleIsPinned()
{
    QFETCH(int, retryCount);
    QFETCH(Delay, delay);
    const auto error = std::make_exception_ptr(PSocketException(QStringLiteral("down")));
    QCOMPARE(Retry::defaultSchedule(retryCount, error), delay);
    QCOMPARE(Retry::defaultMaxRetries, 10);
}

void TestRetry::programmingErrorsAreNeverRetried_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("argument") << QStringLiteral("argument");
    QTest::newRow("state") << QStringLiteral("state");
    QTest::newRow("unsupported") << QStringLiteral("unsupported");
    QTest::newRow("type") << QStringLiteral("type");
}

void TestRetry::programmingErrorsAreNeverRetried()
{
    QFETCH(QString, kind);
    std::exception_ptr error;
    if (kind == QLatin1String("argument"))
        error = std::make_exception_ptr(PArgumentError(QStringLiteral("bad")));
    else if (kind == QLatin1String("state"))
        error = std::make_exception_ptr(PStateError(QStringLiteral("bad")));
    else if (kind == QLatin1String("unsupported"))
        error = std::make_exception_ptr(PUnsupportedError(QStringLiteral("bad")));
    else
        error = std::make_exception_ptr(PTypeError(QStringLiteral("bad")));
    // Both the default schedule and the 1 ms variant give up on the first attempt for these
    // errors, so the error kind decides before the count does.
    QCOMPARE(Retry::defaultSchedule(0, error), Delay());
    QCOMPARE(Retry::defaultScheduleWithDelay(1ms)(0, error), Delay());
}

void TestRetry::containerOptionsUseTheDefaultSchedule()
{
    const ProviderContainerOptions options;
    const auto error = std::make_exception_ptr(PGeneralException(QStringLiteral("x")));
    QCOMPARE(options.retry(0, error), Delay(200ms));
    QCOMPARE(options.retry(4, error), Delay(3200ms));
    QCOMPARE(options.retry(10, error), Delay());
}

void TestRetry::quickScheduleKeepsTheDecisions()
{
    // Only the delay is replaced: the same 1 ms comes back for counts 0 and 9, while count 10
    // still gives up as the default does.
    const auto quick = Retry::defaultScheduleWithDelay(1ms);
    const auto error = std::make_exception_ptr(PGeneralException(QStringLiteral("x")));
    QCOMPARE(quick(0, error), Delay(1ms));
    QCOMPARE(quick(9, error), Delay(1ms));
    QCOMPARE(quick(10, error), Delay());
}

void TestRetry::choices()
{
    QVERIFY(Retry().usesContainerDefault());
    QVERIFY(Retry::containerDefault().usesContainerDefault());
    QVERIFY(Retry::off().isOff());
    const Retry custom = Retry::with([](int, const std::exception_ptr &) { return Delay(5ms); });
    QVERIFY(!custom.isOff());
    QVERIFY(!custom.usesContainerDefault());
    QCOMPARE(custom.function()(3, nullptr), Delay(5ms));
    // A null function gives an off choice rather than a custom one.
    QVERIFY(Retry::with(nullptr).isOff());
}

P_TEST_GUILESS_MAIN(TestRetry)
#include "test_retry.moc"
