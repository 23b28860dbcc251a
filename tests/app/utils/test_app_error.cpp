/*
 * Checks how PAppError turns an exception into the text a user sees after a write or a read, and
 * which errors shouldReportErrorToSentry reports. It also checks how filterParlivoSentryEvent and
 * PCrashReportFilter drop crash events. Table rows hold ErrorFactory lambdas, so each use builds a
 * fresh exception_ptr. One test makes a scripted local HTTP server fail in one way and checks that
 * the REST, functions, auth and bounded clients each end in the same exception type and text. The
 * test-lab answer set through PTestLab is reset after every test by cleanup.
 */
#include "app/utils/app_error.h"
#include "app/utils/crash_report_filter.h"
#include "app/utils/test_lab.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_backend_client.h"
#include "tests/support/test_wait.h"

#include <QTcpServer>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

using ErrorFactory = std::function<std::exception_ptr()>;
// Lets a std::function be a QTest data column.
Q_DECLARE_METATYPE(ErrorFactory)

namespace {
// The arguments are captured by value, so each call of the factory constructs and
// throws-into-pointer a new E from copies of them.
template<typename E, typename... Args>
ErrorFactory make(Args... args)
{
    return [=] { return std::make_exception_ptr(E(args...)); };
}

// Shorthand for UTF-8 literals in the rows.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A text no mapping produces, so a row can tell when the mapping gave up and returned the caller's
// fallback.
const QString fallback = QStringLiteral("FALLBACK");
const QString timeoutText = QStringLiteral("The request took too long. Please try again.");
const QString offlineText = QStringLiteral("No internet connection. Please check your connection and try again.");

// An event with the tags of an automated Android signal abort. Only the device varies, so one row
// is dropped ("oneplus8pro") and one kept ("Pixel 7") by device alone.
PCrashEvent androidNoiseEvent(const QString &device)
{
    PCrashEvent event;
    event.platform = QStringLiteral("java");
    event.level = QStringLiteral("error");
    event.exceptions.append({QStringLiteral("Signal"), QStringLiteral("Abort: SIGABRT"), QString()});
    event.tags = {{QStringLiteral("event.origin"), QStringLiteral("ANDROID")},
                  {QStringLiteral("level"), QStringLiteral("FATAL")},
                  {QStringLiteral("mechanism"), QStringLiteral("SignalHandler")},
                  {QStringLiteral("handled"), QStringLiteral("No")},
                  {QStringLiteral("installerStore"), QStringLiteral("com.android.VENDING")},
                  {QStringLiteral("device"), device},
                  {QStringLiteral("device.class"), QStringLiteral("Low")},
                  {QStringLiteral("os"), QStringLiteral("android 11")}};
    return event;
}
} // namespace

class TestAppError : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Clears any test-lab answer so filterDropsEverythingOnTestLab cannot change the filtering
    // seen by later tests.
    void cleanup() { PTestLab::setAnswer(std::nullopt); }

    void message_data();
    void message();
    void refusedQueryAfterReadOrWrite();
    void oneNetworkFailureGivesOneTextThroughEveryClient_data();
    void oneNetworkFailureGivesOneTextThroughEveryClient();

    void shouldReport_data();
    void shouldReport();

    void filterEvents_data();
    void filterEvents();
    void filterDropsEverythingOnTestLab();
    void eventTextShape();
};

// Timeouts are told by words in any case. A retryable failure with status 0 is the connection,
// whatever its text. An answer with a status, or an unexpected one, is a plain authentication
// failure even when its text names the password or e-mail.
void TestAppError::message_data()
{
    QTest::addColumn<ErrorFactory>("error");
    QTest::addColumn<QString>("expected");

    QTest::newRow("retryable timeoutexception any case")
        << make<PAuthRetryableFetchException>(s("TimeoutException after 0:00:12"), 0, QString()) << timeoutText;
    QTest::newRow("retryable timed out") << make<PAuthRetryableFetchException>(s("Request Timed Out"), 0, QString())
                                         << timeoutText;
    // No answer from the service: the connection, whatever words the transport's text holds.
    QTest::newRow("retryable without answer is offline")
        << make<PAuthRetryableFetchException>(s("Failed host lookup: 'x' (http://x/auth/v1/token?grant_type=password)"), 0, QString())
        << offlineText;
    // A gateway's error page is not the service's word on the password or the e-mail address.
    QTest::newRow("server failure page naming the password")
        << make<PAuthRetryableFetchException>(s("<html>Bad gateway for /token?grant_type=password&email=x</html>"), 502, QString())
        << s("Authentication failed. Please try again.");
    QTest::newRow("unexpected answer naming the e-mail")
        << make<PAuthUnknownException>(s("Unexpected answer from the auth service: text/html (email)"), 200)
        << s("Authentication failed. Please try again.");
    // Matched in any case, and by message rather than by the code column.
    QTest::newRow("invalid login credentials any case")
        << make<PAuthApiException>(s("INVALID LOGIN CREDENTIALS"), 400, s("invalid_credentials"))
        << s("Your email or password is incorrect.");
    QTest::newRow("email not confirmed") << make<PAuthApiException>(s("Email not confirmed"), 400, QString())
                                         << s("Please verify your email address before signing in.");
    QTest::newRow("already registered") << make<PAuthApiException>(s("User already registered"), 422, QString())
                                        << s("An account with this email already exists.");
    // The text names both password and e-mail; the weak-password type decides, so the password
    // text wins.
    QTest::newRow("password before email")
        << make<PAuthWeakPasswordException>(s("Password for this email is too weak"), 422, QStringList())
        << s("Your password could not be accepted. Please review it and try again.");
    QTest::newRow("email") << make<PAuthApiException>(s("Unable to validate email address"), 400, QString())
                           << s("Please check your email address and try again.");
    QTest::newRow("session missing") << ErrorFactory([] { return std::make_exception_ptr(PAuthSessionMissingException()); })
                                     << s("Authentication failed. Please try again.");
    QTest::newRow("pkce") << make<PAuthPKCEGrantCodeExchangeError>(s("Code verifier could not be found"), 0, QString())
                          << s("Authentication failed. Please try again.");
    // Status 409 with code 23505 gives the save text for a write; message() skips the read for
    // this row, since a read maps it differently.
    QTest::newRow("postgrest") << make<PPostgrestException>(s("duplicate key"), s("23505"), QString(), QString(), 409)
                               << s("We could not save your changes right now. Please try again.");
    QTest::newRow("socket") << make<PSocketException>(s("Connection refused")) << offlineText;
    QTest::newRow("client socket") << make<PClientSocketException>(s("Connection reset"), QUrl()) << offlineText;
    QTest::newRow("deadline timeout") << make<PTimeoutException>(s("HTTP GET request timed out"), qint64(12000))
                                      << timeoutText;
    // A foreign exception is matched by its text: "Network" gives the offline text, while "boom"
    // in a later row falls back.
    QTest::newRow("network in text") << ErrorFactory([] { return std::make_exception_ptr(std::runtime_error("Network changed")); })
                                     << offlineText;
    QTest::newRow("failed host lookup in text")
        << make<PGeneralException>(s("Failed host lookup: 'api'")) << offlineText;
    QTest::newRow("not authenticated") << make<PStateError>(s("User is NOT AUTHENTICATED"))
                                       << s("Please sign in again and retry.");
    QTest::newRow("could not launch any case") << make<PGeneralException>(s("Could Not Launch https://x"))
                                               << s("We could not open the next step on this device.");
    QTest::newRow("unknown") << make<PGeneralException>(s("something else")) << fallback;
    QTest::newRow("foreign exception") << ErrorFactory([] { return std::make_exception_ptr(std::runtime_error("boom")); })
                                       << fallback;
    // A client exception with no socket cause is not the connection and falls back.
    QTest::newRow("plain client exception is unknown") << make<PClientException>(s("HTTP client is closed"), QUrl())
                                                       << fallback;
    // The network works; the proxy took none of the credentials it asked for.
    QTest::newRow("proxy refused") << make<PHttpProxyRefusedException>(QUrl(s("https://api.example/rest/v1/x")))
                                   << s("Authentication failed. Please try again.");
}

// error() runs once per call, so the write and the read each get their own exception.
void TestAppError::message()
{
    QFETCH(ErrorFactory, error);
    QFETCH(QString, expected);
    QCOMPARE(PAppError::writeMessage(error(), fallback), expected);
    // A read and a write differ only where the backend refused the query (below).
    if (QByteArrayView(QTest::currentDataTag()) != "postgrest")
        QCOMPARE(PAppError::readMessage(error(), fallback), expected);
}

// Code P0001 on a write gives the save text; on a read it gives the caller's fallback. A 500
// refusal falls back the same way.
void TestAppError::refusedQueryAfterReadOrWrite()
{
    // A write the backend refused did not save; a read it refused is no unsaved change: the
    // screen's own text.
    const auto error = std::make_exception_ptr(PPostgrestException(s("x"), s("P0001")));
    QCOMPARE(PAppError::writeMessage(error, fallback), s("We could not save your changes right now. Please try again."));
    QCOMPARE(PAppError::readMessage(error, fallback), fallback);
    // The connection's own texts still win over a read's fallback.
    QCOMPARE(PAppError::readMessage(std::make_exception_ptr(PPostgrestException(s("boom"), QString(), QString(), QString(), 500)),
                                    fallback),
             fallback);
    // A socket failure still maps to the offline text on a read, instead of the fallback.
    QCOMPARE(PAppError::readMessage(std::make_exception_ptr(PClientSocketException(s("Connection refused"), QUrl())), fallback),
             s("No internet connection. Please check your connection and try again."));
}

// The failure names are this test's own keys; the type column is what PErrors::typeName reports
// for the error.
void TestAppError::oneNetworkFailureGivesOneTextThroughEveryClient_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("connection refused") << "refused" << "ClientException with SocketException" << offlineText;
    QTest::newRow("time-out") << "timeout" << "TimeoutException" << timeoutText;
    QTest::newRow("reset mid-body") << "reset" << "ClientException with SocketException" << offlineText;
    QTest::newRow("too large") << "large" << "PHttpResponseTooLargeException" << fallback;
    QTest::newRow("proxy asking for credentials") << "proxy" << "PHttpProxyRefusedException"
                                                  << s("Authentication failed. Please try again.");
}

void TestAppError::oneNetworkFailureGivesOneTextThroughEveryClient()
{
    // The same failure of the network, met by the REST client, the functions client, the auth
    // client and the bounded client: one exception type and one user text.
    QFETCH(QString, failure);
    QFETCH(QString, type);
    QFETCH(QString, text);
    // Both limits sit well below what the server is scripted to do: a 3000 ms header delay against
    // a 400 ms deadline, and a 2002-byte body against a 1000-byte cap.
    constexpr qint64 cap = 1000;
    const auto deadline = std::chrono::milliseconds(400);

    PScriptedHttpServer server;
    QUrl backendUrl = server.url();
    // The proxy of the environment, for every client: one that asks for credentials nobody gives.
    std::vector<std::unique_ptr<PScopedEnvironmentVariable>> environment;
    if (failure == QLatin1String("proxy")) {
        for (const char *name : {"https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
            environment.push_back(std::make_unique<PScopedEnvironmentVariable>(name, std::nullopt));
        environment.push_back(std::make_unique<PScopedEnvironmentVariable>("http_proxy", server.url().toEncoded()));
        server.setDefaultReply(PScriptedReply::content(407, "text/html", "<html>Proxy authentication required</html>",
                                                       {{"Proxy-Authenticate", "Negotiate"},
                                                        {"Proxy-Authenticate", "NTLM"}}));
        backendUrl = QUrl(QStringLiteral("http://parlivo-backend.test:%1").arg(server.port()));
    } else if (failure == QLatin1String("refused")) {
        // Binding a free local port and closing it again leaves a port where nothing listens, so
        // every connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        backendUrl.setPort(probe.serverPort());
        probe.close();
    } else if (failure == QLatin1String("timeout")) {
        PScriptedReply late = PScriptedReply::json(200, "{}");
        late.headerDelayMs = 3000;
        server.setDefaultReply(late);
    } else if (failure == QLatin1String("reset")) {
        // The declared length of 500 exceeds the truncated body, so the connection ends mid-body.
        PScriptedReply cut = PScriptedReply::json(200, R"([{"id":"r1","name":)");
        cut.declaredLength = 500;
        server.setDefaultReply(cut);
    } else {
        server.setDefaultReply(PScriptedReply::json(200, "[" + QByteArray(2 * cap, ' ') + "]"));
    }

    // The backend client goes through a deadline client with the same deadline and cap; the
    // bounded client gets the cap in its options and the deadline with each send.
    PBackendClient backend(testBackendClientOptions(backendUrl, std::make_shared<PDeadlineHttpClient>(deadline, nullptr, cap)));
    PBoundedHttpClient bounded;
    PBoundedHttpSendOptions boundedOptions;
    boundedOptions.maxResponseBytes = cap;

    struct Call
    {
        const char *client;
        std::exception_ptr error;
    };
    // The four calls run in list order, each waited on by PTestWait::settle, keeping only its
    // error.
    const QList<Call> calls{
        {"REST", PTestWait::settle(backend.from(s("restaurants")).select().list()).error},
        {"functions", PTestWait::settle(backend.functions().invoke(s("account-request-email-change"))).error},
        {"auth", PTestWait::settle(backend.auth().signInWithPassword(s("ana@example.com"), s("secret"))).error},
        {"bounded", PTestWait::settle(bounded.send("GET", backendUrl.resolved(QUrl(s("/logo.png"))), deadline,
                                                     boundedOptions))
                        .error},
    };
    for (const Call &call : calls) {
        // Each failure message starts with the client's name and the error's text, so a broken row
        // names the client that broke it.
        const QString where = QString::fromLatin1(call.client) + s(": ") + PErrors::text(call.error);
        QVERIFY2(call.error, qPrintable(where));
        QVERIFY2(PErrors::typeName(call.error) == type, qPrintable(where));
        QVERIFY2(PAppError::writeMessage(call.error, fallback) == text, qPrintable(where));
        QVERIFY2(PAppError::readMessage(call.error, fallback) == text, qPrintable(where));
    }
}

// Auth, timeout, socket, proxy and 504 errors are not reported; a PostgREST check violation and a
// state error are.
void TestAppError::shouldReport_data()
{
    QTest::addColumn<ErrorFactory>("error");
    QTest::addColumn<bool>("report");
    QTest::newRow("any auth failure") << make<PAuthApiException>(s("Database error saving new user"), 500, QString())
                                      << false;
    QTest::newRow("timeout") << make<PTimeoutException>(s("late"), qint64(0)) << false;
    QTest::newRow("socket") << make<PSocketException>(s("oops")) << false;
    QTest::newRow("client socket") << make<PClientSocketException>(s("oops"), QUrl()) << false;
    QTest::newRow("proxy refused") << make<PHttpProxyRefusedException>(QUrl()) << false;
    // The 504 status with "Gateway Timeout" text is kept from reports even though other PostgREST
    // errors are reported.
    QTest::newRow("gateway timeout text") << make<PPostgrestException>(s("Gateway Timeout"), QString(), QString(), QString(), 504)
                                          << false;
    QTest::newRow("postgrest") << make<PPostgrestException>(s("violates check"), s("23514"), QString(), QString(), 400)
                               << true;
    QTest::newRow("state error") << make<PStateError>(s("bad")) << true;
}

void TestAppError::shouldReport()
{
    QFETCH(ErrorFactory, error);
    QFETCH(bool, report);
    QCOMPARE(shouldReportErrorToSentry(error()), report);
}

void TestAppError::filterEvents_data()
{
    QTest::addColumn<PCrashEvent>("event");
    QTest::addColumn<bool>("kept");

    // The row name says the device matches in any case; the rule itself is not shown here.
    QTest::newRow("android automated noise, any case") << androidNoiseEvent(s("oneplus8pro")) << false;
    PCrashEvent otherDevice = androidNoiseEvent(s("Pixel 7"));
    QTest::newRow("same event on another device") << otherDevice << true;

    PCrashEvent authType;
    // Dropped by the auth type name in the exception, whatever its value.
    authType.exceptions.append({s("AuthApiException"), s("weird"), QString()});
    QTest::newRow("auth api type") << authType << false;

    PCrashEvent reset;
    // Dropped by the thrown text alone, with no exception entries.
    reset.thrownText = s("Reset link expired");
    QTest::newRow("reset link expired") << reset << false;

    PCrashEvent timeoutTag;
    // Noise words are looked for in tag values too, in any case.
    timeoutTag.setTag(s("note"), s("Connection Timed Out"));
    QTest::newRow("noise in tags") << timeoutTag << false;

    PCrashEvent real;
    real.exceptions.append({s("StateError"), s("Bad state: no element"), s("Bad state: no element")});
    real.setTag(s("app_error_context"), s("RestaurantNotifier.create failed"));
    QTest::newRow("real failure") << real << true;
}

void TestAppError::filterEvents()
{
    QFETCH(PCrashEvent, event);
    QFETCH(bool, kept);
    // A dropped event comes back empty; a kept one keeps all its exceptions.
    const auto result = filterParlivoSentryEvent(event);
    QCOMPARE(result.has_value(), kept);
    if (kept)
        QCOMPARE(result->exceptions.size(), event.exceptions.size());
}

// With the test lab answering true, every event is dropped, even a real failure, and crash
// reporting reports off; false turns it back on.
void TestAppError::filterDropsEverythingOnTestLab()
{
    PCrashEvent real;
    real.exceptions.append({s("StateError"), s("x"), s("x")});
    QVERIFY(filterParlivoSentryEvent(real).has_value());
    PTestLab::setAnswer(true);
    QVERIFY(!filterParlivoSentryEvent(real).has_value());
    QVERIFY(!PTestLab::isCrashReportingEnabled());
    PTestLab::setAnswer(false);
    QVERIFY(PTestLab::isCrashReportingEnabled());
}

// Traced from the expected text: thrown text, then each exception's type, value and thrown text,
// then platform, level and each tag key and value. All are lower-cased and each is preceded by one
// space, hence the leading space.
void TestAppError::eventTextShape()
{
    PCrashEvent event;
    event.thrownText = s("Thrown");
    event.exceptions.append({s("TypeA"), s("ValueA"), s("ThrownA")});
    event.exceptions.append({s("TypeB"), s("ValueB"), s("ThrownB")});
    event.platform = s("native");
    event.level = s("error");
    event.tags = {{s("k1"), s("V1")}, {s("k2"), s("v2")}};
    QCOMPARE(PCrashReportFilter::eventText(event),
             s(" thrown typea valuea throwna typeb valueb thrownb native error k1 v1 k2 v2"));
}

P_TEST_GUILESS_MAIN(TestAppError)
#include "test_app_error.moc"
