/*
 * Unit-tests AsyncValue<T>, a value that is loading, holds data or holds an error: the predicates
 * for each kind, how withPrevious carries an earlier value and error into a new state, what
 * equality compares, and when requireValue throws. States are built through the static factories
 * loading(), data() and error(). A default-constructed value equals loading().
 */
#include "platform/state/async_value.h"
#include "support/test_main.h"

#include <QTest>

namespace {
// Wraps a message in a new PGeneralException for each call, so two calls never share an
// exception_ptr, which the identity checks below depend on.
std::exception_ptr failure(const QString &message)
{
    return std::make_exception_ptr(PGeneralException(message));
}
} // namespace

class TestAsyncValue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kinds();
    void withPreviousKeepsValueAndError();
    void equalityComparesKindValueAndErrorIdentity();
    void requireValue();
};

void TestAsyncValue::kinds()
{
    const auto loading = AsyncValue<int>::loading();
    QVERIFY(loading.isLoading());
    QVERIFY(!loading.hasValue());
    QVERIFY(!loading.hasError());
    QVERIFY(!loading.isRefreshing());
    QVERIFY(!loading.value().has_value());
    // A default-constructed AsyncValue is the plain loading state.
    QVERIFY(AsyncValue<int>() == loading);

    const auto data = AsyncValue<int>::data(3);
    QCOMPARE(data.kind(), AsyncValue<int>::Kind::Data);
    QVERIFY(!data.isLoading());
    QCOMPARE(*data.value(), 3);
    QCOMPARE(*data.valueOrNull(), 3);

    const auto error = AsyncValue<int>::error(PGeneralException(QStringLiteral("boom")));
    QCOMPARE(error.kind(), AsyncValue<int>::Kind::Error);
    QVERIFY(error.hasError());
    QVERIFY(!error.hasValue());
    // text() prefixes the message with the exception's kind, giving "Exception: boom".
    QCOMPARE(PErrors::text(error.error()), QStringLiteral("Exception: boom"));
}

void TestAsyncValue::withPreviousKeepsValueAndError()
{
    const auto data = AsyncValue<int>::data(3);
    // A loading state built on earlier data counts as refreshing and still exposes that value.
    const auto refreshing = AsyncValue<int>::loading().withPrevious(data);
    QVERIFY(refreshing.isLoading());
    QVERIFY(refreshing.isRefreshing());
    QCOMPARE(*refreshing.value(), 3);

    // The value 3 passes through the refreshing state into the error.
    const auto error = AsyncValue<int>::error(failure(QStringLiteral("e"))).withPrevious(refreshing);
    QVERIFY(!error.isLoading());
    QVERIFY(error.hasError());
    QCOMPARE(*error.value(), 3); // the error after a reload keeps the old value

    // Loading after an error keeps both the old value and the very same exception_ptr.
    const auto reloadingError = AsyncValue<int>::loading().withPrevious(error);
    QVERIFY(reloadingError.isRefreshing());
    QCOMPARE(*reloadingError.value(), 3);
    QCOMPARE(reloadingError.error(), error.error());

    // Data replaces everything.
    const auto fresh = AsyncValue<int>::data(4).withPrevious(reloadingError);
    QVERIFY(!fresh.hasError());
    QCOMPARE(*fresh.value(), 4);
}

void TestAsyncValue::equalityComparesKindValueAndErrorIdentity()
{
    // Data states compare by value.
    QVERIFY(AsyncValue<QString>::data(QStringLiteral("a")) == AsyncValue<QString>::data(QStringLiteral("a")));
    QVERIFY(!(AsyncValue<QString>::data(QStringLiteral("a")) == AsyncValue<QString>::data(QStringLiteral("b"))));
    // Same value, different kind: plain data is not equal to a refresh that carries it.
    QVERIFY(!(AsyncValue<int>::data(1) == AsyncValue<int>::loading().withPrevious(AsyncValue<int>::data(1))));

    const auto shared = failure(QStringLiteral("x"));
    // Errors compare by exception_ptr identity, so one shared failure makes the two states equal.
    QVERIFY(AsyncValue<int>::error(shared) == AsyncValue<int>::error(shared));
    // Two failures with the same text are still two failures.
    const auto first = AsyncValue<int>::error(failure(QStringLiteral("x")));
    const auto second = AsyncValue<int>::error(failure(QStringLiteral("x")));
    QVERIFY(!(first == second));
}

void TestAsyncValue::requireValue()
{
    // requireValue returns data, rethrows the stored failure for an error, and throws PStateError
    // while still loading without a value.
    QCOMPARE(AsyncValue<int>::data(5).requireValue(), 5);
    QVERIFY_THROWS_EXCEPTION(PGeneralException, AsyncValue<int>::error(failure(QStringLiteral("x"))).requireValue());
    QVERIFY_THROWS_EXCEPTION(PStateError, AsyncValue<int>::loading().requireValue());
}

P_TEST_GUILESS_MAIN(TestAsyncValue)
#include "test_async_value.moc"
