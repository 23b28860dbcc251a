#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QTest>

class TestExceptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textForms_data();
    void textForms();
    void exceptionPtrHelpers();
};

void TestExceptions::textForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("auth api") << PAuthApiException(QStringLiteral("Invalid login credentials"), 400,
                                                   QStringLiteral("invalid_credentials"))
                                     .toText()
                              << QStringLiteral("AuthApiException(message: Invalid login credentials, statusCode: 400, "
                                                "code: invalid_credentials)");
    QTest::newRow("session missing") << PAuthSessionMissingException().toText()
                                     << QStringLiteral("AuthSessionMissingException(message: Auth session missing!, "
                                                       "statusCode: 400, code: null)");
    QTest::newRow("timeout with duration") << PTimeoutException(QStringLiteral("late"), 12000).toText()
                                           << QStringLiteral("TimeoutException after 0:00:12.000000: late");
    QTest::newRow("socket") << PSocketException(QStringLiteral("Failed host lookup: 'x'")).toText()
                            << QStringLiteral("SocketException: Failed host lookup: 'x'");
    QTest::newRow("client socket") << PClientSocketException(QStringLiteral("Connection refused")).toText()
                                   << QStringLiteral("ClientException with SocketException: Connection refused");
    QTest::newRow("cancelled") << PHttpRequestCancelledException().toText()
                               << QStringLiteral("ClientException: HTTP request was cancelled");
    QTest::newRow("too large") << PHttpResponseTooLargeException(1048576).message()
                               << QStringLiteral("HTTP response exceeds the 1048576-byte limit");
    QTest::newRow("content type null") << PHttpContentTypeException(std::nullopt).message()
                                       << QStringLiteral("Unexpected HTTP response content type: null");
    QTest::newRow("postgrest") << PPostgrestException(QStringLiteral("boom"), QStringLiteral("23505")).toText()
                               << QStringLiteral("PostgrestException(message: boom, code: 23505, details: null, hint: null)");
    QTest::newRow("argument") << PArgumentError(QStringLiteral("Must be positive."), QStringLiteral("timeout"),
                                                QStringLiteral("0"))
                                     .toText()
                              << QStringLiteral("Invalid argument (timeout): Must be positive.: 0");
    QTest::newRow("unsupported") << PUnsupportedError(QStringLiteral("x must be overridden")).toText()
                                 << QStringLiteral("Unsupported operation: x must be overridden");
}

void TestExceptions::textForms()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestExceptions::exceptionPtrHelpers()
{
    const auto auth = std::make_exception_ptr(PAuthApiException(QStringLiteral("m"), 400));
    QVERIFY(PErrors::as<PAuthException>(auth));
    QVERIFY(!PErrors::as<PPostgrestException>(auth));
    QCOMPARE(PErrors::typeName(auth), QStringLiteral("AuthApiException"));
    QVERIFY(!PErrors::isProgrammingError(auth));

    const auto state = std::make_exception_ptr(PStateError(QStringLiteral("bad")));
    QVERIFY(PErrors::isProgrammingError(state));
    QCOMPARE(PErrors::text(state), QStringLiteral("Bad state: bad"));

    const auto foreign = std::make_exception_ptr(std::runtime_error("plain"));
    QVERIFY(!PErrors::asPException(foreign));
    QCOMPARE(PErrors::text(foreign), QStringLiteral("plain"));
    QVERIFY(PErrors::as<PClientException>(std::make_exception_ptr(PClientSocketException(QStringLiteral("x")))));
    QVERIFY(PErrors::as<PSocketException>(std::make_exception_ptr(PClientSocketException(QStringLiteral("x")))) == nullptr);
}

P_TEST_GUILESS_MAIN(TestExceptions)
#include "test_exceptions.moc"
