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
    void withoutCredentials_data();
    void withoutCredentials();
    void failuresHoldNoCredentials();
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

// Every address in a text loses its user and password; an address given as it stands loses them
// whatever its form (libcurl names a proxy it cannot use as it was given).
void TestExceptions::withoutCredentials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringLiteral("Connection refused") << QStringList() << QStringLiteral("Connection refused");
    QTest::newRow("an address without credentials") << QStringLiteral("uri=https://api.test/x?y=1#z") << QStringList()
                                                    << QStringLiteral("uri=https://api.test/x?y=1#z");
    QTest::newRow("user and password") << QStringLiteral("uri=http://ana:secret@proxy.test:3128/x") << QStringList()
                                       << QStringLiteral("uri=http://proxy.test:3128/x");
    QTest::newRow("a user alone") << QStringLiteral("to https://ana@api.test/x timed out") << QStringList()
                                  << QStringLiteral("to https://api.test/x timed out");
    QTest::newRow("an encoded '@' in the password") << QStringLiteral("'http://ana:s%40cret@proxy.test:x'") << QStringList()
                                                    << QStringLiteral("'http://proxy.test:x'");
    QTest::newRow("an '@' of its own in the password") << QStringLiteral("in 'http://ana:s@cret@proxy.test:x': bad")
                                                       << QStringList() << QStringLiteral("in 'http://proxy.test:x': bad");
    QTest::newRow("an unknown scheme") << QStringLiteral("scheme for 'foo://ana:secret@proxy.test:1'") << QStringList()
                                       << QStringLiteral("scheme for 'foo://proxy.test:1'");
    QTest::newRow("two addresses") << QStringLiteral("http://a:1@x.test/ and https://b:2@y.test") << QStringList()
                                   << QStringLiteral("http://x.test/ and https://y.test");
    QTest::newRow("an '@' past the address") << QStringLiteral("http://x.test/a@b and mail ana@example.com") << QStringList()
                                             << QStringLiteral("http://x.test/a@b and mail ana@example.com");
    QTest::newRow("given: no scheme") << QStringLiteral("Unsupported proxy syntax in 'ana:secret@proxy.test:notaport'")
                                      << QStringList{QStringLiteral("ana:secret@proxy.test:notaport")}
                                      << QStringLiteral("Unsupported proxy syntax in 'proxy.test:notaport'");
    QTest::newRow("given: a space in the password") << QStringLiteral("in 'http://ana:se cret@proxy.test:1'")
                                                    << QStringList{QStringLiteral("http://ana:se cret@proxy.test:1")}
                                                    << QStringLiteral("in 'http://proxy.test:1'");
    QTest::newRow("given: a slash in the password") << QStringLiteral("in 'http://ana:se/cret@proxy.test:1'")
                                                    << QStringList{QStringLiteral("http://ana:se/cret@proxy.test:1")}
                                                    << QStringLiteral("in 'http://proxy.test:1'");
}

void TestExceptions::withoutCredentials()
{
    QFETCH(QString, text);
    QFETCH(QStringList, addresses);
    QFETCH(QString, expected);
    QCOMPARE(PErrors::withoutCredentials(text, addresses), expected);
}

// What a failure says (its message, its text form, what(), a client failure's URL, an argument's
// value, a foreign failure's text) holds no credentials, whoever made it.
void TestExceptions::failuresHoldNoCredentials()
{
    const QUrl url(QStringLiteral("https://ana:secret@api.test/rest/v1/x"));
    const QList<std::exception_ptr> failures{
        std::make_exception_ptr(PClientSocketException(QStringLiteral("Connection refused"), url)),
        std::make_exception_ptr(PHttpProxyRefusedException(url)),
        std::make_exception_ptr(PClientException(QStringLiteral("Unsupported proxy syntax in 'http://ana:secret@p.test:x'"))),
        std::make_exception_ptr(PTimeoutException(QStringLiteral("HTTP GET request to ") + url.toString() + QStringLiteral(" timed out"))),
        std::make_exception_ptr(PArgumentError(QStringLiteral("Must be an http or https address."), QStringLiteral("url"), url.toString())),
        std::make_exception_ptr(std::runtime_error("could not reach http://ana:secret@api.test/x")),
    };
    for (const std::exception_ptr &failure : failures) {
        QStringList said{PErrors::text(failure)};
        if (const PException *own = PErrors::asPException(failure)) {
            said << own->message() << QString::fromUtf8(own->what());
            if (const auto *client = dynamic_cast<const PClientException *>(own))
                said << client->url().toString();
            if (const auto *argument = dynamic_cast<const PArgumentError *>(own))
                said << argument->invalidValue();
        }
        for (const QString &text : std::as_const(said)) {
            QVERIFY2(!text.contains(QLatin1String("secret")) && !text.contains(QLatin1String("ana")), qPrintable(text));
        }
    }
    QCOMPARE(PClientException(QStringLiteral("x"), url).url(), QUrl(QStringLiteral("https://api.test/rest/v1/x")));
}

P_TEST_GUILESS_MAIN(TestExceptions)
#include "test_exceptions.moc"
