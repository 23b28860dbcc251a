/*
 * Tests for PBoundedHttpClient, each run against a local PScriptedHttpServer that queues, routes,
 * holds, drops or trickles replies and records what arrives. The checks cover the pinned defaults,
 * retries of retryable statuses and transport failures, the content-type check on image gets, the
 * response-size cap, argument validation, per-attempt and total time-outs, and the end of requests
 * by cancellation, close() or destruction of the client. fastDefaults and Arrivals let the timing
 * tests run in a fraction of a second while still measuring the gap between attempts. Several
 * tests also check that attemptsInFlight() returns to zero and that no connection is left open.
 */
#include "platform/backend/bounded_http_client.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"
#include "tests/support/scripted_http_server.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QTest>

using namespace std::chrono_literals;

namespace {


// Short durations with the shape of the real ones.
PBoundedHttpClient::Defaults fastDefaults(std::chrono::milliseconds attemptTimeout = 1000ms)
{
    // Only the image settings change, so get() keeps the default two attempts: a 60 ms pause
    // between them, the given per-attempt limit (1000 ms unless passed), and 3000 ms for the whole
    // request.
    PBoundedHttpClient::Defaults defaults;
    defaults.imageTimeout = 3000ms;
    defaults.imageRetryPolicy.delay = 60ms;
    defaults.imageRetryPolicy.attemptTimeout = attemptTimeout;
    return defaults;
}

// A 200 reply whose content type is in the accepted image set, so get() returns it rather than
// rejecting it.
PScriptedReply png(QByteArray body = "\x89PNG\r\n")
{
    return PScriptedReply::content(200, "image/png", std::move(body));
}

PScriptedReply heldReply()
{
    // The server records the request but sends nothing until released, so the attempt stays open
    // until a time-out, a cancellation or close() ends it.
    PScriptedReply reply = PScriptedReply::json(200, "{}");
    reply.holdUntilReleased = true;
    return reply;
}

// Milliseconds at which each request reached the server.
struct Arrivals
{
    // Started when the struct is built, so each entry in times is the milliseconds since then;
    // times[i] is when request i reached the server.
    QElapsedTimer clock;
    QList<qint64> times;

    explicit Arrivals(PScriptedHttpServer &server)
    {
        clock.start();
        // The server is the connection's context object, so the connection is removed when the
        // server is destroyed.
        QObject::connect(&server, &PScriptedHttpServer::requestReceived, &server,
                         [this](int) { times.append(clock.elapsed()); });
    }
};

} // namespace

class TestBoundedHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsArePinned()
    {
        // A default-built Defaults: 1048576 bytes for ordinary responses and 2097152, twice that,
        // for images.
        const PBoundedHttpClient::Defaults defaults;
        QCOMPARE(defaults.maxResponseBytes, 1048576);
        QCOMPARE(defaults.imageTimeout, 10000ms);
        QCOMPARE(defaults.imageMaxResponseBytes, 2097152);
        QCOMPARE(defaults.imageRetryPolicy.maxAttempts, 2);
        QCOMPARE(defaults.imageRetryPolicy.delay, 150ms);
        QCOMPARE(defaults.imageRetryPolicy.attemptTimeout, std::optional(4000ms));
        QCOMPARE(defaults.imageContentTypes,
                 (QSet<QString>{QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/webp")}));
        const QSet<int> retryable{408, 425, 429, 500, 502, 503, 504};
        QCOMPARE(defaults.imageRetryPolicy.retryableStatusCodes, retryable);

        // A plain retry policy makes one attempt with no pause, so requests that take it are never
        // retried; it shares the same retryable status set as the image policy.
        const PHttpRetryPolicy policy;
        QCOMPARE(policy.maxAttempts, 1);
        QCOMPARE(policy.delay, 0ms);
        QVERIFY(!policy.attemptTimeout.has_value());
        QCOMPARE(policy.retryableStatusCodes, retryable);

        // A default-constructed client takes the default Defaults.
        QCOMPARE(PBoundedHttpClient().defaults().imageTimeout, 10000ms);
        QCOMPARE(toString(PHttpRequestSafety::unsafe), QStringLiteral("PHttpRequestSafety.unsafe"));
        QCOMPARE(toString(PHttpRequestSafety::idempotent), QStringLiteral("PHttpRequestSafety.idempotent"));
    }

    void postSendsBodyAndHeadersAndReturnsAnyStatus()
    {
        PScriptedHttpServer server;
        server.enqueue(PScriptedReply::json(500, R"({"error":"boom"})"));
        PBoundedHttpClient client;

        // A 500 is returned as a response, not thrown: with the plain retry policy and no safety
        // given, the request gets exactly one attempt.
        P_AWAIT(response, client.post(server.url(QStringLiteral("/functions/v1/delete-account")), QStringLiteral(R"({"name":"Zoë"})"), {{"Content-Type", "application/json"}, {"apikey", "anon"}}, 2000ms));
        QCOMPARE(response.statusCode, 500);
        QCOMPARE(response.body, QByteArray(R"({"error":"boom"})"));
        QCOMPARE(server.requestCount(), 1); // one attempt by default, even for a retryable status
        const PRecordedRequest recorded = server.lastRequest();
        QCOMPARE(recorded.method, QByteArray("POST"));
        QCOMPARE(recorded.header("apikey"), QByteArray("anon"));
        QCOMPARE(recorded.body, QStringLiteral(R"({"name":"Zoë"})").toUtf8());
        // The finished attempt is no longer counted once the awaited call has returned.
        QCOMPARE(client.attemptsInFlight(), 0);
    }

    void getRetriesRetryableStatusAfterTheDelay()
    {
        PScriptedHttpServer server;
        Arrivals arrivals(server);
        server.enqueue(PScriptedReply::content(503, "text/plain", "busy"));
        server.enqueue(png());
        PBoundedHttpClient client(fastDefaults());

        // 503 is in the retryable set, so the first reply is thrown away and the second attempt,
        // made at least 60 ms later, supplies the answer.
        P_AWAIT(response, client.get(server.url(QStringLiteral("/logo.png"))));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.body, QByteArray("\x89PNG\r\n"));
        QCOMPARE(server.requestCount(), 2);
        QVERIFY(arrivals.times[1] - arrivals.times[0] >= 60);
    }

    void retryableStatusOnLastAttemptIsReturned()
    {
        PScriptedHttpServer server;
        // Every request gets a 503, so both of the two allowed attempts are refused.
        server.setDefaultReply(PScriptedReply::content(503, "text/plain", "busy"));
        PBoundedHttpClient client(fastDefaults());

        // When the last attempt still gets a retryable status, that response is returned as it is,
        // not turned into an error.
        P_AWAIT(response, client.get(server.url(QStringLiteral("/logo.png"))));
        QCOMPARE(response.statusCode, 503);
        QCOMPARE(response.body, QByteArray("busy"));
        QCOMPARE(server.requestCount(), 2);
    }

    void getChecksContentTypeOfSuccessfulResponses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType"); // empty: no header
        QTest::addColumn<QString>("rejectedAs");     // empty: accepted
        // The check reduces the header before comparing and reporting it: surrounding spaces are
        // trimmed, anything after ';' is dropped and the type is lowercased, so "image/SVG+xml;
        // charset=utf-8" is reported as "image/svg+xml".
        QTest::newRow("svg with charset") << 200 << QByteArray("image/SVG+xml; charset=utf-8") << "image/svg+xml";
        // With no Content-Type header the rejection message ends in "null".
        QTest::newRow("missing") << 200 << QByteArray() << "null";
        QTest::newRow("html") << 200 << QByteArray("text/html") << "text/html";
        QTest::newRow("png with spaces and case") << 200 << QByteArray(" IMAGE/PNG ; q=1") << "";
        QTest::newRow("jpeg") << 200 << QByteArray("image/jpeg") << "";
        QTest::newRow("webp") << 200 << QByteArray("image/webp") << "";
        // Only successful responses are checked, so a 404 in HTML is returned as an ordinary
        // response.
        QTest::newRow("404 html is a response") << 404 << QByteArray("text/html") << "";
    }

    void getChecksContentTypeOfSuccessfulResponses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, rejectedAs);
        PScriptedHttpServer server;
        // The reply is built without a content type, and the header is added only for rows that
        // name one, so the "missing" row really has no header.
        PScriptedReply reply = PScriptedReply::content(status, {}, "<html>");
        if (!contentType.isEmpty())
            reply.headers.append({"Content-Type", contentType});
        server.setDefaultReply(reply);
        PBoundedHttpClient client(fastDefaults());
        const QUrl url = server.url(QStringLiteral("/logo"));

        auto settled = PTestWait::settle(client.get(url));
        const auto &response = settled.value;
        const std::exception_ptr &error = settled.error;
        if (rejectedAs.isEmpty()) {
            QVERIFY2(response, qPrintable(PErrors::text(error)));
            QCOMPARE(response->statusCode, status);
            QCOMPARE(response->body, QByteArray("<html>"));
        } else {
            const auto *rejected = PErrors::as<PHttpContentTypeException>(error);
            QVERIFY2(rejected, qPrintable(PErrors::text(error)));
            // The rejection carries the requested URL, and its message ends with the reduced type
            // given in the row.
            QCOMPARE(rejected->message(), QStringLiteral("Unexpected HTTP response content type: ") + rejectedAs);
            QCOMPARE(rejected->url(), url);
        }
        // A wrong content type is final: one request, even though the image policy allows two
        // attempts.
        QCOMPARE(server.requestCount(), 1); // never retried
    }

    void contentTypeIsCheckedAfterRedirects()
    {
        PScriptedHttpServer server;
        server.route("GET", QStringLiteral("/old"), [](const PRecordedRequest &) {
            // The 301 is itself text/html; the test passes only because the type is checked on the
            // final response after the redirect, whose URL becomes response.url.
            return PScriptedReply::content(301, "text/html", "moved", {{"Location", "/new.png"}});
        });
        server.route("GET", QStringLiteral("/new.png"), [](const PRecordedRequest &) { return png(); });
        PBoundedHttpClient client(fastDefaults());

        P_AWAIT(response, client.get(server.url(QStringLiteral("/old"))));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.url, server.url(QStringLiteral("/new.png")));
    }

    void bodyOverTheImageCapFailsAsSoonAsCrossed()
    {
        PScriptedHttpServer server;
        PScriptedReply reply = png({});
        // Chunked, so no length is declared and the cap can only be enforced while the body is
        // read.
        reply.chunkedEncoding = true; // no declared length
        // The first chunk is exactly the 2097152-byte image cap, which is allowed; the single 'b'
        // byte is the one that crosses it.
        reply.chunks = {QByteArray(2097152, 'a'), QByteArray(1, 'b')};
        for (int i = 0; i < 12; ++i)
            reply.chunks.append(QByteArray(1, 'c')); // the reply goes on after the cap is crossed
        // The 12 extra bytes at 100 ms each would keep the reply going for over a second after the
        // cap is crossed.
        reply.chunkDelayMs = 100;
        server.enqueue(reply);
        PBoundedHttpClient client; // the real limits

        P_AWAIT_FAILURE(error, client.get(server.url(QStringLiteral("/huge.png"))));
        const auto *tooLarge = PErrors::as<PHttpResponseTooLargeException>(error);
        QVERIFY2(tooLarge, qPrintable(PErrors::text(error)));
        QCOMPARE(tooLarge->message(), QStringLiteral("HTTP response exceeds the 2097152-byte limit"));
        QCOMPARE(tooLarge->maxBytes(), 2097152);
        QCOMPARE(server.requestCount(), 1);
        // The client must abort the connection once the cap is crossed instead of draining the
        // rest of the body.
        QVERIFY(server.waitForOpenConnections(0)); // reading stopped, the connection was aborted
    }

    void responseSizeAgainstTheCap_data()
    {
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<bool>("declared");
        QTest::addColumn<bool>("accepted");
        // With a 100-byte cap, a body of exactly 100 bytes is accepted and 101 is rejected, with a
        // declared length or without.
        QTest::newRow("exactly the cap, declared") << qint64(100) << true << true;
        QTest::newRow("exactly the cap, undeclared") << qint64(100) << false << true;
        QTest::newRow("one over, declared") << qint64(101) << true << false;
        QTest::newRow("one over, undeclared") << qint64(101) << false << false;
    }

    void responseSizeAgainstTheCap()
    {
        QFETCH(qint64, bodyBytes);
        QFETCH(bool, declared);
        QFETCH(bool, accepted);
        PScriptedHttpServer server;
        PScriptedReply reply = PScriptedReply::json(200, QByteArray(bodyBytes, 'x'));
        // -1 sends no length, so these rows exercise the check made while reading rather than the
        // one made on the headers.
        if (!declared)
            reply.declaredLength = -1;
        server.enqueue(reply);
        PBoundedHttpClient client;
        PBoundedHttpSendOptions options;
        options.maxResponseBytes = 100;

        auto settled = PTestWait::settle(client.send("GET", server.url(QStringLiteral("/x")), 2000ms, options));
        const auto &response = settled.value;
        const std::exception_ptr &error = settled.error;
        if (accepted) {
            QVERIFY2(response, qPrintable(PErrors::text(error)));
            QCOMPARE(response->body.size(), bodyBytes);
        } else {
            QVERIFY2(PErrors::as<PHttpResponseTooLargeException>(error), qPrintable(PErrors::text(error)));
        }
    }

    void declaredLengthOverTheCapFailsBeforeTheBody()
    {
        PScriptedHttpServer server;
        PScriptedReply reply = PScriptedReply::json(200, {});
        reply.chunks = {QByteArray(200, 'x')};
        // The body would only arrive after 3000 ms, so failing in under 3000 ms shows the cap was
        // enforced before any body was read.
        reply.chunkDelayMs = 3000; // the body would come late; the headers are enough
        server.enqueue(reply);
        PBoundedHttpClient client;
        PBoundedHttpSendOptions options;
        options.maxResponseBytes = 100;

        QElapsedTimer clock;
        clock.start();
        P_AWAIT_FAILURE(error, client.send("GET", server.url(QStringLiteral("/x")), 5000ms, options));
        QVERIFY2(PErrors::as<PHttpResponseTooLargeException>(error), qPrintable(PErrors::text(error)));
        QVERIFY(clock.elapsed() < 3000);
    }

    void retriesRequireAnIdempotentRequest()
    {
        PScriptedHttpServer server;
        PBoundedHttpClient client;
        PHttpRetryPolicy twice;
        twice.maxAttempts = 2;

        // post() is unsafe unless told otherwise, so asking for two attempts fails with a
        // PArgumentError before anything is sent.
        P_AWAIT_FAILURE(error, client.post(server.url(QStringLiteral("/f")), QStringLiteral("{}"), {}, 1000ms, std::nullopt, twice));
        const auto *argument = PErrors::as<PArgumentError>(error);
        QVERIFY(argument);
        QCOMPARE(argument->message(), QStringLiteral("Retries require an explicitly idempotent request."));
        QTest::qWait(20); // a fixed wait: nothing may be sent in it
        QCOMPARE(server.requestCount(), 0);
    }

    void badArgumentsFailBeforeSending_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<qint64>("maxResponseBytes");
        QTest::addColumn<int>("maxAttempts");
        QTest::addColumn<int>("delayMs");
        // -1 leaves attemptTimeout unset, since an unset value is valid and only a zero one is
        // refused.
        QTest::addColumn<int>("attemptTimeoutMs"); // -1: none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero timeout") << 0 << qint64(10) << 1 << 0 << -1 << "timeout" << "Must be positive.";
        QTest::newRow("negative timeout") << -5 << qint64(10) << 1 << 0 << -1 << "timeout" << "Must be positive.";
        QTest::newRow("zero cap") << 100 << qint64(0) << 1 << 0 << -1 << "maxResponseBytes" << "Must be positive.";
        QTest::newRow("no attempts") << 100 << qint64(10) << 0 << 0 << -1 << "retryPolicy.maxAttempts"
                                     << "Must be positive.";
        QTest::newRow("negative delay") << 100 << qint64(10) << 1 << -1 << -1 << "retryPolicy.delay"
                                        << "Must not be negative.";
        QTest::newRow("zero attempt time-out") << 100 << qint64(10) << 1 << 0 << 0 << "retryPolicy.attemptTimeout"
                                               << "Must be positive.";
        // Every value in this row is invalid, and the error names only timeout, so the timeout is
        // validated before all the others.
        QTest::newRow("timeout checked first") << 0 << qint64(0) << 0 << -1 << 0 << "timeout" << "Must be positive.";
    }

    void badArgumentsFailBeforeSending()
    {
        QFETCH(int, timeoutMs);
        QFETCH(qint64, maxResponseBytes);
        QFETCH(int, maxAttempts);
        QFETCH(int, delayMs);
        QFETCH(int, attemptTimeoutMs);
        QFETCH(QString, name);
        QFETCH(QString, message);
        PScriptedHttpServer server;
        PBoundedHttpClient client;
        PBoundedHttpSendOptions options;
        options.maxResponseBytes = maxResponseBytes;
        options.retryPolicy.maxAttempts = maxAttempts;
        options.retryPolicy.delay = std::chrono::milliseconds(delayMs);
        if (attemptTimeoutMs >= 0)
            options.retryPolicy.attemptTimeout = std::chrono::milliseconds(attemptTimeoutMs);

        P_AWAIT_FAILURE(error, client.send("GET", server.url(QStringLiteral("/x")), std::chrono::milliseconds(timeoutMs), options));
        const auto *argument = PErrors::as<PArgumentError>(error);
        QVERIFY2(argument, qPrintable(PErrors::text(error)));
        QCOMPARE(argument->name(), name);
        QCOMPARE(argument->message(), message);
        // A validation failure sends nothing to the server.
        QCOMPARE(server.requestCount(), 0);
    }

    void silentServerTimesOutEachAttemptThenTheRequest()
    {
        PScriptedHttpServer server;
        Arrivals arrivals(server);
        server.setDefaultReply(heldReply());
        // The 200 ms limit ends the first held attempt, and the second begins after the 60 ms
        // pause, at 260 ms or later; the 3000 ms total is still far away at that point.
        PBoundedHttpClient client(fastDefaults(200ms)); // 200 ms per attempt, 60 ms apart, 3000 ms in all
        const QUrl url = server.url(QStringLiteral("/logo.png"));

        QElapsedTimer clock;
        clock.start();
        P_AWAIT_FAILURE(error, client.get(url));
        const auto *timeout = PErrors::as<PTimeoutException>(error);
        QVERIFY2(timeout, qPrintable(PErrors::text(error)));
        QCOMPARE(timeout->message(), QStringLiteral("HTTP GET request to %1 timed out").arg(url.toString()));
        // The failure is reported with the whole request's 3000 ms duration and names the method
        // and the URL, even though the per-attempt limit was what actually fired.
        QCOMPARE(timeout->durationMs(), 3000);
        QVERIFY(timeout->toText().toLower().contains(QStringLiteral("timeoutexception")));
        QCOMPARE(server.requestCount(), 2); // the attempt time-out, not the total, ended the first one
        QVERIFY(arrivals.times[1] >= 200 + 60);
        QVERIFY(clock.elapsed() >= 2 * 200 + 60);
        // Both timed-out connections must be closed and no attempt left counted as in flight.
        QVERIFY(server.waitForOpenConnections(0));
        QCOMPARE(client.attemptsInFlight(), 0);
    }

    void totalTimeoutCapsTheAttemptAndTheRetryDelay()
    {
        PScriptedHttpServer server;
        server.setDefaultReply(heldReply());
        PBoundedHttpClient client;
        PBoundedHttpSendOptions options;
        options.retryPolicy.maxAttempts = 3;
        options.retryPolicy.delay = 50ms;
        // Each attempt may take 5000 ms, but the 150 ms total ends the first attempt well before
        // that and leaves no time for the 50 ms pause.
        options.retryPolicy.attemptTimeout = 5000ms;
        options.safety = PHttpRequestSafety::idempotent;

        QElapsedTimer clock;
        clock.start();
        P_AWAIT_FAILURE(error, client.send("GET", server.url(QStringLiteral("/x")), 150ms, options));
        QVERIFY2(PErrors::as<PTimeoutException>(error), qPrintable(PErrors::text(error)));
        QVERIFY(clock.elapsed() >= 150);
        QTest::qWait(100); // a fixed wait: no attempt may start in it
        // At most one request: the first may not even have reached the server before the total ran
        // out, and no second may start afterwards.
        QVERIFY(server.requestCount() <= 1); // no time left for the delay: no second attempt
    }

    void slowBodyHitsTheAttemptTimeout()
    {
        PScriptedHttpServer server;
        PScriptedReply trickle = png({});
        // 100 one-byte chunks at 30 ms each would take about 3000 ms; the headers arrive quickly,
        // but the 200 ms attempt limit also covers reading the body.
        for (int i = 0; i < 100; ++i)
            trickle.chunks.append("x");
        trickle.chunkDelayMs = 30;
        server.setDefaultReply(trickle);
        PBoundedHttpClient client(fastDefaults(200ms));

        P_AWAIT_FAILURE(error, client.get(server.url(QStringLiteral("/slow.png"))));
        QVERIFY2(PErrors::as<PTimeoutException>(error), qPrintable(PErrors::text(error)));
        // Both attempts time out while reading the body, and the error is a PTimeoutException.
        QCOMPARE(server.requestCount(), 2);
    }

    void transportFailuresAreRetriedOnlyWhenIdempotent()
    {
        PScriptedHttpServer server;
        // A dropped connection before any headers is a transport failure; the image get is
        // idempotent, so its second attempt receives the png.
        server.enqueue(PScriptedReply::dropped());
        server.enqueue(png());
        PBoundedHttpClient client(fastDefaults());
        P_AWAIT(response1, client.get(server.url(QStringLiteral("/logo.png"))));
        QCOMPARE(response1.statusCode, 200);

        server.clear();
        server.setDefaultReply(PScriptedReply::dropped());
        // Under the same conditions an unsafe post gets one attempt, and the dropped connection
        // surfaces as a socket failure.
        P_AWAIT_FAILURE(error, client.post(server.url(QStringLiteral("/f")), QStringLiteral("{}"), {}, 1000ms));
        const auto *socket = PErrors::as<PClientSocketException>(error);
        QVERIFY2(socket, qPrintable(PErrors::text(error)));
        QCOMPARE(socket->message(), QStringLiteral("Connection closed before full header was received"));
    }

    void truncatedBodyIsASocketFailure()
    {
        PScriptedHttpServer server;
        PScriptedReply truncated = PScriptedReply::json(200, R"({"headline":)");
        // A declared length of 500 with a much shorter body: the server closes mid-body, which is
        // a socket failure, not a short response.
        truncated.declaredLength = 500;
        server.enqueue(truncated);
        PBoundedHttpClient client;

        P_AWAIT_FAILURE(error, client.post(server.url(QStringLiteral("/f")), QStringLiteral("{}"), {}, 1000ms));
        const auto *socket = PErrors::as<PClientSocketException>(error);
        QVERIFY2(socket, qPrintable(PErrors::text(error)));
        QCOMPARE(socket->message(), QStringLiteral("Connection closed while receiving data"));
    }

    void cancellationFailsTheRequestWithoutRetry_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("promise finished") << "finish";
        QTest::newRow("promise destroyed") << "destroy";
        QTest::newRow("already finished") << "before";
    }

    void cancellationFailsTheRequestWithoutRetry()
    {
        QFETCH(QString, how);
        PScriptedHttpServer server;
        server.setDefaultReply(heldReply());
        PBoundedHttpClient client;
        // The future of this promise cancels the request when the promise is finished or
        // destroyed; the "before" row finishes it even before the request is made.
        auto promise = std::make_unique<QPromise<void>>();
        promise->start();
        if (how == QLatin1String("before"))
            promise->finish();
        PHttpRetryPolicy twice;
        twice.maxAttempts = 2;
        const QUrl url = server.url(QStringLiteral("/functions/v1/dashboard-issue-theme"));

        // Two idempotent attempts are allowed, so any retry would have to come from the retry
        // logic; a cancellation must not get one.
        auto task = client.post(url, QStringLiteral("{}"), {}, 5000ms, promise->future(), twice,
                                PHttpRequestSafety::idempotent);
        if (how != QLatin1String("before")) {
            QVERIFY(server.waitForRequests(1));
            if (how == QLatin1String("finish"))
                promise->finish();
            else
                promise.reset();
        }
        P_AWAIT_FAILURE(error, std::move(task));
        const auto *cancelled = PErrors::as<PHttpRequestCancelledException>(error);
        QVERIFY2(cancelled, qPrintable(PErrors::text(error)));
        QCOMPARE(cancelled->message(), QStringLiteral("HTTP request was cancelled"));
        QCOMPARE(cancelled->url(), url);
        // In the "before" row nothing need reach the server; in the others the single request is
        // all there is.
        QVERIFY(server.requestCount() <= 1);
        QVERIFY(server.waitForOpenConnections(0));
        QCOMPARE(client.attemptsInFlight(), 0);
    }

    void closeDuringPendingPostFailsItAndLaterSends()
    {
        PScriptedHttpServer server;
        server.setDefaultReply(heldReply());
        PBoundedHttpClient client;
        const QUrl url = server.url(QStringLiteral("/functions/v1/weekly-summary"));

        auto task = client.post(url, QStringLiteral("{}"), {}, 5000ms);
        QVERIFY(server.waitForRequests(1));
        // close() ends the held post: its task fails with "HTTP client is closed", tagged with the
        // post's URL, and the connection is dropped.
        client.close();
        P_AWAIT_FAILURE(error, std::move(task));
        const auto *closed = PErrors::as<PClientException>(error);
        QVERIFY2(closed, qPrintable(PErrors::text(error)));
        QCOMPARE(closed->message(), QStringLiteral("HTTP client is closed"));
        QCOMPARE(closed->url(), url);
        QVERIFY(server.waitForOpenConnections(0));

        // Once closed, the client fails every new request without sending it, so the server count
        // stays at one.
        P_AWAIT_FAILURE(later, client.get(server.url(QStringLiteral("/logo.png"))));
        QVERIFY(PErrors::as<PClientException>(later));
        QCOMPARE(PErrors::as<PClientException>(later)->message(), QStringLiteral("HTTP client is closed"));
        QCOMPARE(server.requestCount(), 1);
        client.close(); // idempotent
    }

    void closeDuringTheRetryDelayEndsTheWait()
    {
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::content(503, "text/plain", "busy"));
        PBoundedHttpClient::Defaults defaults = fastDefaults();
        // A 1000 ms pause between attempts, so an end to the wait in less than that can only come
        // from close().
        defaults.imageRetryPolicy.delay = 1000ms;
        PBoundedHttpClient client(defaults);

        QElapsedTimer clock;
        clock.start();
        auto task = client.get(server.url(QStringLiteral("/logo.png")));
        QVERIFY(server.waitForRequests(1));
        // The 503 has been received and no attempt is open, so the client is inside the pause
        // before the second attempt.
        QTRY_COMPARE(client.attemptsInFlight(), 0); // the 503 is in; the client waits before the second attempt
        client.close();
        P_AWAIT_FAILURE(error, std::move(task));
        QVERIFY2(PErrors::as<PClientException>(error), qPrintable(PErrors::text(error)));
        QCOMPARE(PErrors::as<PClientException>(error)->message(), QStringLiteral("HTTP client is closed"));
        // close() ended the pause instead of letting it run to 1000 ms, and no second request was
        // made.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(server.requestCount(), 1);
    }

    void destroyingTheClientFailsRequestsInFlight()
    {
        PScriptedHttpServer server;
        server.setDefaultReply(heldReply());
        auto client = std::make_unique<PBoundedHttpClient>();
        auto task = client->post(server.url(QStringLiteral("/f")), QStringLiteral("{}"), {}, 5000ms);
        QVERIFY(server.waitForRequests(1));
        // Destroying the client while the post is held fails the task with a PClientException
        // instead of leaving it pending.
        client.reset();
        P_AWAIT_FAILURE(error, std::move(task));
        QVERIFY2(PErrors::as<PClientException>(error), qPrintable(PErrors::text(error)));
    }
};

P_TEST_MAIN(TestBoundedHttpClient)
#include "test_bounded_http_client.moc"
