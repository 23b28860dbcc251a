/*
 * Tests PDeadlineHttpClient against local scripted HTTP servers. Each case starts a
 * PScriptedHttpServer, queues or routes its replies, builds a client with a deadline and sometimes
 * a response cap or a shared PHttpNetwork, and sends a PHttpRequest. It then waits for the outcome
 * with P_AWAIT, P_AWAIT_FAILURE or PTestWait::settle/result and checks the response or the error's
 * type and message. It also checks what the server recorded: requests, connection ids and open or
 * accepted connections. The cases cover deadlines, closing and destruction, body framing and
 * truncation, size caps, decompression, redirects, connection reuse and resending, header checks,
 * address racing, proxies and shared networks.
 */
#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_network.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_http_server.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QCoro/QCoroTask>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {


// Builds a request from method, URL and an optional body; callers add headers afterwards. The
// empty default body lets GET and HEAD rows send none.
PHttpRequest request(QByteArray method, QUrl url, QByteArray body = {})
{
    PHttpRequest result;
    result.method = std::move(method);
    result.url = std::move(url);
    result.body = std::move(body);
    return result;
}

// Binding to port 0 lets the system pick a free loopback port. The listener is closed before the
// port is returned, so nothing listens there and a connect to it is expected to be refused, as the
// "refused" rows need.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// An address that takes no connection and refuses none, as a host behind a broken route: a listener
// that never accepts, its queue filled by a first connection, drops every later one's handshake.
class Blackhole
{
public:
    // m_ready is true only if bind, listen and the filler's connect all succeed; the && chain
    // skips the later steps once one fails. The order matters: the filler can only take the queue
    // slot after the listener is bound and listening. Callers check isReady() before relying on
    // the address.
    Blackhole(const char *address, quint16 port)
    {
        // Zero-initialised, so the fields not set below, such as the padding, are zero.
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        // Turns the dotted address text into the binary form; the port goes through htons above,
        // because sockaddr_in holds both in network byte order.
        inet_pton(AF_INET, address, &where.sin_addr);
        // Both sockets are created before any step can fail, so the destructor always has two
        // descriptors to close.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        m_ready = ::bind(m_listener, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0
                  && ::listen(m_listener, 0) == 0
                  && ::connect(m_filler, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0;
    }
    // Closing the filler and then the listener frees the queued connection and the port for the
    // next case.
    ~Blackhole()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    // Copying is deleted because a copy would close the same two descriptors a second time.
    Blackhole(const Blackhole &) = delete;
    Blackhole &operator=(const Blackhole &) = delete;

    // False means the address cannot be trusted to swallow connections, and the test using it
    // would prove nothing.
    bool isReady() const { return m_ready; }

private:
    // -1 until socket() returns; the listener never calls accept.
    int m_listener = -1;
    // Its connection occupies the listener's only queue slot for the object's whole life.
    int m_filler = -1;
    bool m_ready = false;
};

// A zlib stream ("Content-Encoding: deflate") of the text.
QByteArray deflated(const QByteArray &text)
{
    return qCompress(text).mid(4); // qCompress puts the length in front of the zlib stream
}

} // namespace

// Each private slot is a QtTest case. A slot ending in _data supplies the rows for the slot of the
// same name, and that slot reads them with QFETCH.
class TestDeadlineHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the defaults: a 12000 ms deadline and a cap of 32 * 1024 * 1024 = 33554432 bytes.
    // Construction rejects a zero deadline and a zero cap with PArgumentError.
    void defaultsArePinned()
    {
        QCOMPARE(PDeadlineHttpClient().deadline(), 12000ms);
        QCOMPARE(PDeadlineHttpClient::kDefaultDeadline, 12000ms);
        // A page of 1 000 feedback rows is about 1 MB: a wide margin above that, far below "everything".
        QCOMPARE(PDeadlineHttpClient().maxResponseBytes(), qint64(32 * 1024 * 1024));
        // A zero deadline is refused when the client is built, not later in send().
        QVERIFY_THROWS_EXCEPTION(PArgumentError, PDeadlineHttpClient(0ms));
        // The third argument is the response cap; 0 is refused. nullptr passes no network.
        QVERIFY_THROWS_EXCEPTION(PArgumentError, PDeadlineHttpClient(1000ms, nullptr, 0));
    }

    // A full round trip. The client returns status, body, headers, reason phrase and final URL,
    // and the in-flight counter drops back to zero. The server sees the method, raw query, headers
    // and body unchanged.
    void sendsRequestAndReturnsWholeResponse()
    {
        PScriptedHttpServer server;
        server.enqueue(PScriptedReply::json(201, R"([{"id":1}])", {{"X-Total", "1"}}));
        PDeadlineHttpClient client(2000ms);

        PHttpRequest sent = request("POST", server.url(QStringLiteral("/rest/v1/items?select=id")), R"({"a":1})");
        sent.setHeader("apikey", "anon");
        sent.setHeader("Content-Type", "application/json");
        P_AWAIT(response, client.send(sent));

        QCOMPARE(response.statusCode, 201);
        QCOMPARE(response.body, QByteArray(R"([{"id":1}])"));
        // The header was sent as "X-Total" and is found as "x-total", so header lookup ignores
        // case.
        QCOMPARE(response.header("x-total"), QByteArray("1"));
        QCOMPARE(response.reasonPhrase, QByteArray("Created"));
        // With no redirect, the response URL is the requested one, query included.
        QCOMPARE(response.url, server.url(QStringLiteral("/rest/v1/items?select=id")));
        // The counter is back at zero once the task has completed successfully.
        QCOMPARE(client.requestsInFlight(), 0);

        const PRecordedRequest recorded = server.lastRequest();
        QCOMPARE(recorded.method, QByteArray("POST"));
        // rawQuery is the text after '?', here "select=id", which shows the query reached the
        // server unaltered.
        QCOMPARE(recorded.rawQuery, QByteArray("select=id"));
        QCOMPARE(recorded.header("apikey"), QByteArray("anon"));
        QCOMPARE(recorded.body, QByteArray(R"({"a":1})"));
    }

    // Client and server error statuses across methods, plus a 204 with no content.
    void everyStatusIsAResponse_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("GET 400") << QByteArray("GET") << 400;
        QTest::newRow("GET 401") << QByteArray("GET") << 401;
        QTest::newRow("DELETE 404") << QByteArray("DELETE") << 404;
        QTest::newRow("PATCH 409") << QByteArray("PATCH") << 409;
        QTest::newRow("POST 500") << QByteArray("POST") << 500;
        QTest::newRow("GET 503") << QByteArray("GET") << 503;
        QTest::newRow("HEAD 204") << QByteArray("HEAD") << 204;
    }

    // No status is turned into an exception: 4xx and 5xx come back as ordinary responses with
    // their bodies. The body is compared only when the reply has one, which rules out a 204 and
    // any HEAD.
    void everyStatusIsAResponse()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        PScriptedHttpServer server;
        // A 204 carries no content, so the scripted body is empty for that row.
        server.enqueue(PScriptedReply::json(status, status == 204 ? QByteArray() : R"({"message":"no"})"));
        PDeadlineHttpClient client(2000ms);

        P_AWAIT(response, client.send(request(method, server.url(QStringLiteral("/x")))));
        QCOMPARE(response.statusCode, status);
        if (status != 204 && method != "HEAD")
            QCOMPARE(response.body, QByteArray(R"({"message":"no"})"));
        QCOMPARE(server.lastRequest().method, method);
    }

    // The reply is held and never released, so no headers ever arrive and the 150 ms deadline
    // fires first. The timeout names the method and URL, reports the configured 150 ms, and the
    // aborted connection is closed on the server side.
    void deadlineBeforeHeadersFailsWithTimeout()
    {
        PScriptedHttpServer server;
        PScriptedReply held = PScriptedReply::json(200, "{}");
        // The server reads the request but keeps the answer back until releaseHeld(), which this
        // case never calls.
        held.holdUntilReleased = true;
        server.enqueue(held);
        PDeadlineHttpClient client(150ms);
        const QUrl url = server.url(QStringLiteral("/rest/v1/slow?id=eq.1"));

        P_AWAIT_FAILURE(error, client.send(request("GET", url)));
        const auto *timeout = PErrors::as<PTimeoutException>(error);
        QVERIFY(timeout);
        QCOMPARE(timeout->message(),
                 QStringLiteral("HTTP GET request to %1 exceeded its end-to-end deadline").arg(url.toString()));
        // durationMs is the configured deadline, not the measured wait.
        QCOMPARE(timeout->durationMs(), 150);
        // toText renders 150 ms as 0:00:00.150000, that is hours, minutes and seconds with six
        // fractional digits.
        QCOMPARE(timeout->toText(), QStringLiteral("TimeoutException after 0:00:00.150000: HTTP GET request to %1 "
                                                   "exceeded its end-to-end deadline")
                                        .arg(url.toString()));
        QCOMPARE(client.requestsInFlight(), 0);
        // The timed-out request's connection is closed, not kept for reuse.
        QVERIFY(server.waitForOpenConnections(0)); // the connection was aborted
    }

    // Headers come after 50 ms, then 40 chunks 25 ms apart. The whole body would take about 50 +
    // 40 * 25 = 1050 ms. The 300 ms deadline therefore has to cover reading the body, and chunks
    // that keep arriving do not restart it.
    void deadlineWhileReadingBodyFailsWithTimeout()
    {
        PScriptedHttpServer server;
        PScriptedReply trickle = PScriptedReply::json(200, {});
        trickle.headerDelayMs = 50;
        for (int i = 0; i < 40; ++i)
            trickle.chunks.append("[" + QByteArray::number(i) + "]");
        trickle.chunkDelayMs = 25;
        server.enqueue(trickle);
        PDeadlineHttpClient client(300ms);

        QElapsedTimer clock;
        clock.start();
        P_AWAIT_FAILURE(error, client.send(request("GET", server.url(QStringLiteral("/trickle")))));
        QVERIFY2(PErrors::as<PTimeoutException>(error), qPrintable(PErrors::text(error)));
        // At least 300 ms passed, so the failure is the deadline and not an earlier error.
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(client.requestsInFlight(), 0);
        QVERIFY(server.waitForOpenConnections(0));
    }

    // Three chunks 10 ms apart finish well inside 400 ms. Then 450 ms are left to pass, beyond the
    // point the deadline would have fired had its timer kept running. The kept connection survives
    // that wait and serves a second request.
    void responseWithinDeadlineStopsTheTimer()
    {
        PScriptedHttpServer server;
        PScriptedReply chunked = PScriptedReply::json(200, {});
        chunked.chunks = {"[1,", "2,", "3]"};
        chunked.chunkDelayMs = 10;
        server.enqueue(chunked);
        PDeadlineHttpClient client(400ms);

        P_AWAIT(response, client.send(request("GET", server.url(QStringLiteral("/ok")))));
        QCOMPARE(response.body, QByteArray("[1,2,3]"));
        QCOMPARE(client.requestsInFlight(), 0);

        // Past the deadline, the kept-alive connection is still open: nothing aborted it.
        QTest::qWait(450); // a fixed wait past the deadline: nothing may abort the connection in it
        // One open connection shows the finished request's connection was kept alive and not
        // aborted by a late timer.
        QCOMPARE(server.openConnections(), 1);
        server.enqueue(PScriptedReply::json(200, "[]"));
        // The next request goes over the kept connection.
        P_AWAIT(response1, client.send(request("GET", server.url(QStringLiteral("/again")))));
        QCOMPARE(response1.body, QByteArray("[]"));
    }

    // Every request is held, so both stay in flight until close(). close() fails each with the
    // abort message and closes their connections. A later send fails at once with "HTTP client is
    // closed", carrying its URL, and never reaches the server.
    void closeFailsRequestsInFlightAndLaterOnes()
    {
        PScriptedHttpServer server;
        PScriptedReply held = PScriptedReply::json(200, "{}");
        held.holdUntilReleased = true;
        server.setDefaultReply(held);
        PDeadlineHttpClient client(5000ms);

        auto first = client.send(request("GET", server.url(QStringLiteral("/a"))));
        auto second = client.send(request("POST", server.url(QStringLiteral("/b")), "{}"));
        // Waits until the server holds both requests, so close() meets requests really on the
        // wire, not ones still being set up.
        QVERIFY(server.waitForRequests(2));
        QCOMPARE(client.requestsInFlight(), 2);

        client.close();
        // Each task is moved into the await because awaiting consumes it.
        for (auto *task : {&first, &second}) {
            P_AWAIT_FAILURE(error, std::move(*task));
            const auto *aborted = PErrors::as<PClientException>(error);
            QVERIFY(aborted);
            QCOMPARE(aborted->message(), QStringLiteral("Request aborted by `abortTrigger`"));
        }
        QCOMPARE(client.requestsInFlight(), 0);
        QVERIFY(server.waitForOpenConnections(0));

        const QUrl later = server.url(QStringLiteral("/c"));
        P_AWAIT_FAILURE(error, client.send(request("GET", later)));
        const auto *closed = PErrors::as<PClientException>(error);
        QVERIFY(closed);
        QCOMPARE(closed->message(), QStringLiteral("HTTP client is closed"));
        QCOMPARE(closed->url(), later);
        // Still 2: the request made after close() was never sent.
        QCOMPARE(server.requestCount(), 2);
        // A second close() on a closed client must not throw.
        client.close(); // idempotent
    }

    // A closed client sends nothing more: the connections its own network kept for later requests close.
    void closeClosesTheKeptConnections()
    {
        // Any request gets an immediate reply, so after one answer the client's own network keeps
        // one idle connection.
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::json(200, "1"));
        PDeadlineHttpClient client(2000ms);
        P_AWAIT(response, client.send(request("GET", server.url(QStringLiteral("/kept")))));
        QCOMPARE(response.body, QByteArray("1"));
        QCOMPARE(server.openConnections(), 1);

        client.close();
        // The server sees that kept connection closed once the client is closed.
        QVERIFY(server.waitForOpenConnections(0));
    }

    // The client is destroyed while its request is held by the server. The task outlives the
    // client and must end with a PClientException instead of staying pending.
    void destroyingClientFailsRequestInFlight()
    {
        PScriptedHttpServer server;
        PScriptedReply held = PScriptedReply::json(200, "{}");
        held.holdUntilReleased = true;
        server.enqueue(held);
        auto client = std::make_unique<PDeadlineHttpClient>(5000ms);
        auto task = client->send(request("GET", server.url(QStringLiteral("/a"))));
        QVERIFY(server.waitForRequests(1));
        // Destroys the client with its request still in flight; the task is awaited only
        // afterwards.
        client.reset();
        P_AWAIT_FAILURE(failure3, std::move(task));
        QVERIFY(PErrors::as<PClientException>(failure3));
    }

    // The failing rows declare 500 bytes but send a 20-byte body. In the HEAD row the declared
    // length is the real 20, and a HEAD answer has no body.
    void bodyShorterThanDeclaredIsAFailure_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fails");
        QTest::newRow("GET 200") << QByteArray("GET") << 200 << true;
        QTest::newRow("POST 201") << QByteArray("POST") << 201 << true;
        QTest::newRow("GET 404") << QByteArray("GET") << 404 << true;
        QTest::newRow("HEAD: a length without a body") << QByteArray("HEAD") << 200 << false;
    }

    void bodyShorterThanDeclaredIsAFailure()
    {
        // However the network stack ends it, a body shorter than its Content-Length is never an answer.
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, fails);
        PScriptedHttpServer server;
        PScriptedReply cut = PScriptedReply::json(status, R"([{"id":"t1","label":)");
        // Content-Length 500 against the 20 bytes actually sent, so the connection ends 480 bytes
        // short.
        if (fails)
            cut.declaredLength = 500;
        server.enqueue(cut);
        PDeadlineHttpClient client(3000ms);

        // settle waits for either outcome and returns the value, the error and whether the task
        // finished, without failing the test on its own.
        auto [response, error, done] = PTestWait::settle(client.send(request(method, server.url(QStringLiteral("/t")))));
        if (!fails) {
            QVERIFY2(response, qPrintable(PErrors::text(error)));
            QCOMPARE(response->statusCode, status);
            // A HEAD answer keeps its Content-Length header (20, the length of the scripted body)
            // even though no body follows.
            QCOMPARE(response->header("Content-Length"), QByteArray("20"));
            QVERIFY(response->body.isEmpty());
            return;
        }
        const auto *socket = PErrors::as<PClientSocketException>(error);
        QVERIFY2(socket, qPrintable(PErrors::text(error)));
        // The message names the body phase, unlike the header-phase message for connections cut
        // earlier.
        QCOMPARE(socket->message(), QStringLiteral("Connection closed while receiving data"));
    }

    // Five ways the network can fail, each paired with the socket message expected for it.
    void networkFailuresAreSocketExceptions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << "refused" << "Connection refused";
        QTest::newRow("host lookup") << "lookup" << "Failed host lookup: 'parlivo-test.invalid'";
        QTest::newRow("dropped") << "dropped" << "Connection closed before full header was received";
        QTest::newRow("cut inside the head") << "cut" << "Connection closed before full header was received";
        QTest::newRow("truncated") << "truncated" << "Connection closed while receiving data";
    }

    // Each kind breaks the request at a different point. Every one surfaces as a
    // PClientSocketException that carries the requested URL and answers true to both
    // isSocketException() and isClientException().
    void networkFailuresAreSocketExceptions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        PScriptedHttpServer server;
        QUrl url = server.url(QStringLiteral("/x"));
        if (kind == QLatin1String("refused")) {
            // Nothing listens on this port, so the connect is refused.
            url.setPort(closedPort());
        } else if (kind == QLatin1String("lookup")) {
            // Names under .invalid are reserved never to resolve, so the lookup always fails.
            url = QUrl(QStringLiteral("http://parlivo-test.invalid/x"));
        } else if (kind == QLatin1String("dropped")) {
            // The server reads the request and closes without sending a byte.
            server.setDefaultReply(PScriptedReply::dropped());
        } else if (kind == QLatin1String("cut")) {
            // The status line arrives but the connection ends before the headers do, which gives
            // the same header-phase message as a plain drop.
            server.setDefaultReply(PScriptedReply::cutAt(PScriptedReply::Cut::afterStatusLine, PScriptedReply::json(200, "[]")));
        } else {
            PScriptedReply truncated = PScriptedReply::json(200, R"([{"id":)");
            // Only 7 of the 1000 declared bytes are sent before the connection closes.
            truncated.declaredLength = 1000;
            server.enqueue(truncated);
        }
        PDeadlineHttpClient client(3000ms);

        P_AWAIT_FAILURE(error, client.send(request("GET", url)));
        const auto *socket = PErrors::as<PClientSocketException>(error);
        QVERIFY2(socket, qPrintable(PErrors::text(error)));
        QCOMPARE(socket->message(), message);
        // The exception holds the URL as requested, including a port changed by closedPort().
        QCOMPARE(socket->url(), url);
        QVERIFY(socket->isSocketException());
        QVERIFY(socket->isClientException());
        QCOMPARE(client.requestsInFlight(), 0);
    }

    // With no Content-Length and no chunking, the body ends when the server closes the connection,
    // and the client returns all of it instead of treating the close as a failure.
    void bodyWithoutLengthEndsWithTheConnection()
    {
        PScriptedHttpServer server;
        PScriptedReply reply = PScriptedReply::json(200, "[1,2,3]");
        reply.declaredLength = -1;
        server.enqueue(reply);
        PDeadlineHttpClient client(2000ms);
        QCOMPARE(PTestWait::result(client.send(request("GET", server.url(QStringLiteral("/t"))))).body, QByteArray("[1,2,3]"));
    }

    // The cap is 1000 bytes. For each of three framings, a body exactly at the cap passes and one
    // byte more fails.
    void responseSizeAgainstTheCap_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("framing");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("declared, at the cap") << 1000 << "declared" << false;
        QTest::newRow("declared, one over") << 1001 << "declared" << true;
        QTest::newRow("chunked, at the cap") << 1000 << "chunked" << false;
        QTest::newRow("chunked, one over") << 1001 << "chunked" << true;
        QTest::newRow("until close, at the cap") << 1000 << "close" << false;
        QTest::newRow("until close, one over") << 1001 << "close" << true;
    }

    // The body goes out in two parts of size / 2 and size - size / 2 bytes; for 1001 that is 500
    // and 501, so the cap is crossed only by the second part. Exactly 1000 bytes succeeds, so the
    // cap is inclusive.
    void responseSizeAgainstTheCap()
    {
        QFETCH(int, size);
        QFETCH(QString, framing);
        QFETCH(bool, tooLarge);
        PScriptedHttpServer server;
        PScriptedReply reply = PScriptedReply::content(200, "application/json", {});
        reply.chunks = {QByteArray(size / 2, 'x'), QByteArray(size - size / 2, 'x')};
        reply.chunkedEncoding = framing == QLatin1String("chunked");
        // declaredLength -1 leaves out Content-Length, so the body is framed by the connection
        // closing.
        if (framing == QLatin1String("close"))
            reply.declaredLength = -1;
        server.enqueue(reply);
        // The third argument sets this client's cap to 1000 bytes.
        PDeadlineHttpClient client(2000ms, nullptr, 1000);
        const QUrl url = server.url(QStringLiteral("/big"));

        auto [response, error, done] = PTestWait::settle(client.send(request("GET", url)));
        if (!tooLarge) {
            QVERIFY2(response, qPrintable(PErrors::text(error)));
            QCOMPARE(response->body.size(), size);
            return;
        }
        const auto *failure = PErrors::as<PHttpResponseTooLargeException>(error);
        QVERIFY2(failure, qPrintable(PErrors::text(error)));
        // The message embeds the cap in effect.
        QCOMPARE(failure->message(), QStringLiteral("HTTP response exceeds the 1000-byte limit"));
        QCOMPARE(failure->url(), url);
        QCOMPARE(client.requestsInFlight(), 0);
    }

    // The declared length of 5000 exceeds the 4096 cap. The body is held back 3000 ms, yet the
    // client fails on the headers alone and closes the connection.
    void declaredLengthOverTheCapFailsBeforeTheBody()
    {
        PScriptedHttpServer server;
        PScriptedReply reply = PScriptedReply::json(200, {});
        reply.chunks = {QByteArray(5000, 'x')};
        reply.chunkDelayMs = 3000; // the body would come late; the headers are enough
        server.enqueue(reply);
        PDeadlineHttpClient client(5000ms, nullptr, 4096);

        QElapsedTimer clock;
        clock.start();
        P_AWAIT_FAILURE(error, client.send(request("GET", server.url(QStringLiteral("/big")))));
        QVERIFY2(PErrors::as<PHttpResponseTooLargeException>(error), qPrintable(PErrors::text(error)));
        // Under 3000 ms proves the client did not wait for the body to judge its size.
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(server.waitForOpenConnections(0));
    }

    void streamedBodyOverTheCapFailsAsSoonAsCrossed()
    {
        // No declared length: the answer keeps coming, and reading stops at the first part past the cap.
        PScriptedHttpServer server;
        // Chunked framing declares no length. 40 parts of 1024 bytes arrive 25 ms apart, and more
        // than four parts already pass the 4096-byte cap.
        PScriptedReply reply = PScriptedReply::json(200, {});
        reply.chunkedEncoding = true;
        for (int i = 0; i < 40; ++i)
            reply.chunks.append(QByteArray(1024, 'x'));
        reply.chunkDelayMs = 25;
        server.enqueue(reply);
        PDeadlineHttpClient client(5000ms, nullptr, 4096);

        QElapsedTimer clock;
        clock.start();
        P_AWAIT_FAILURE(error, client.send(request("GET", server.url(QStringLiteral("/stream")))));
        QVERIFY2(PErrors::as<PHttpResponseTooLargeException>(error), qPrintable(PErrors::text(error)));
        // The full stream would take 40 * 25 = 1000 ms; finishing sooner shows reading stopped at
        // the cap.
        QVERIFY2(clock.elapsed() < 40 * 25, "the whole answer was read");
        QVERIFY(server.waitForOpenConnections(0)); // the connection was aborted
        QCOMPARE(client.requestsInFlight(), 0);
    }

    // The body is 3000 spaces plus "[]", 3002 bytes. The effective cap is the request's
    // maxResponseBytes, or else the client's, lowered to maxResponseBytesCeiling when that is
    // smaller. So 1000 fails, 4000 passes, min(4000, 2000) fails and min(1000, 8000) fails.
    void capIsPerRequest()
    {
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::json(200, QByteArray(3000, ' ') + "[]"));
        PDeadlineHttpClient client(2000ms, nullptr, 1000);
        P_AWAIT_FAILURE(tooLarge, client.send(request("GET", server.url(QStringLiteral("/a")))));
        QVERIFY(PErrors::as<PHttpResponseTooLargeException>(tooLarge));
        PHttpRequestOptions larger;
        larger.maxResponseBytes = 4000;
        // The request's own cap of 4000 lets the 3002-byte body through, although the client's cap
        // is 1000.
        QCOMPARE(PTestWait::result(client.send(request("GET", server.url(QStringLiteral("/b"))), larger)).body.size(), 3002);

        // A ceiling lowers the cap, the request's own or the client's, and never raises it.
        PHttpRequestOptions lowered = larger;
        // min(4000, 2000) = 2000, which is below 3002.
        lowered.maxResponseBytesCeiling = 2000;
        P_AWAIT_FAILURE(belowRequest, client.send(request("GET", server.url(QStringLiteral("/c"))), lowered));
        QVERIFY(PErrors::as<PHttpResponseTooLargeException>(belowRequest));
        PHttpRequestOptions ceilingOnly;
        // With no request cap the client's 1000 applies; a ceiling of 8000 leaves it at 1000.
        ceilingOnly.maxResponseBytesCeiling = 8000;
        P_AWAIT_FAILURE(notRaised, client.send(request("GET", server.url(QStringLiteral("/d"))), ceilingOnly));
        QVERIFY(PErrors::as<PHttpResponseTooLargeException>(notRaised));
    }

    // Two bodies that cannot be decoded: plain text labelled gzip, and a deflate stream of 4002
    // bytes of text cut in half and followed by 64 0xff bytes.
    void unreadableBodyUnderA200IsAFailure_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        const QByteArray text = QByteArray("[") + QByteArray(4000, '1') + "]";
        QByteArray cut = deflated(text);
        // Keeping the valid first half makes decompression fail part-way through instead of at the
        // first byte.
        cut = cut.left(cut.size() / 2) + QByteArray(64, '\xff');
        QTest::newRow("not gzip at all") << QByteArray("gzip") << QByteArray("this is not gzip data");
        QTest::newRow("deflate broken half-way") << QByteArray("deflate") << cut;
    }

    // A decoding failure is a PClientException with a "could not be read" message and the URL, and
    // is not reported as a socket error.
    void unreadableBodyUnderA200IsAFailure()
    {
        // The network stack reports a body it cannot decompress as an error after a 200: that is a
        // failure, never an empty or cut body.
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        PScriptedHttpServer server;
        server.enqueue(PScriptedReply::json(200, body, {{"Content-Encoding", encoding}}));
        PDeadlineHttpClient client(2000ms);
        const QUrl url = server.url(QStringLiteral("/rest/v1/feedback"));

        P_AWAIT_FAILURE(error, client.send(request("GET", url)));
        const auto *failure = PErrors::as<PClientException>(error);
        QVERIFY2(failure, "the broken body was returned as a response");
        QVERIFY2(failure->message().startsWith(QStringLiteral("The response could not be read: ")),
                 qPrintable(failure->message()));
        QVERIFY(!failure->isSocketException());
        QCOMPARE(failure->url(), url);
    }

    // Deflate shrinks the long run of digits, so the decoded body is larger than the bytes sent.
    // For the two-byte "[]", the zlib header and checksum make the sent bytes outnumber the
    // decoded ones.
    void intactCompressedBodyIsDecoded_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("larger than sent") << QByteArray("[") + QByteArray(4000, '1') + "]";
        QTest::newRow("smaller than sent") << QByteArray("[]");
    }

    // The client decodes a deflate body and returns exactly the original text.
    void intactCompressedBodyIsDecoded()
    {
        QFETCH(QByteArray, text);
        PScriptedHttpServer server;
        server.enqueue(PScriptedReply::json(200, deflated(text), {{"Content-Encoding", "deflate"}}));
        PDeadlineHttpClient client(2000ms);
        QCOMPARE(PTestWait::result(client.send(request("GET", server.url(QStringLiteral("/z"))))).body, text);
    }

    // Five hops are followed; a sixth is refused.
    void followsAtMostFiveRedirects_data()
    {
        QTest::addColumn<int>("redirects");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("5") << 5 << true;
        QTest::newRow("6") << 6 << false;
    }

    // Routes /r/N through /r/1 each redirect to the next lower number and /r/0 answers, so a start
    // at /r/N needs N redirects. Five succeed and report /r/0 as the final URL. Six fail with
    // "Redirect limit exceeded", which is not a socket exception.
    void followsAtMostFiveRedirects()
    {
        QFETCH(int, redirects);
        QFETCH(bool, succeeds);
        PScriptedHttpServer server;
        for (int i = redirects; i > 0; --i) {
            // i is captured by value, so each route keeps its own hop number.
            server.route("GET", QStringLiteral("/r/%1").arg(i), [i](const PRecordedRequest &) {
                return PScriptedReply::content(302, {}, {}, {{"Location", "/r/" + QByteArray::number(i - 1)}});
            });
        }
        server.route("GET", QStringLiteral("/r/0"), [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "\"end\"");
        });
        PDeadlineHttpClient client(3000ms);
        const QUrl start = server.url(QStringLiteral("/r/%1").arg(redirects));

        if (succeeds) {
            P_AWAIT(response, client.send(request("GET", start)));
            QCOMPARE(response.body, QByteArray("\"end\""));
            QCOMPARE(response.url, server.url(QStringLiteral("/r/0")));
        } else {
            P_AWAIT_FAILURE(error, client.send(request("GET", start)));
            const auto *failure = PErrors::as<PClientException>(error);
            QVERIFY(failure);
            QVERIFY(!failure->isSocketException());
            QCOMPARE(failure->message(), QStringLiteral("Redirect limit exceeded"));
        }
    }

    // 302 and 303 turn the POST into a GET with no body. A 307 keeps the method and the body.
    // Credentials are kept only while the origin stays the same.
    void redirectsFollowMethodAndCredentialRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("otherOrigin");
        QTest::addColumn<QByteArray>("method");      // of the follow-up request
        QTest::addColumn<QByteArray>("body");        // of the follow-up request
        QTest::addColumn<bool>("keepsCredentials");
        QTest::newRow("303 same origin") << 303 << false << QByteArray("GET") << QByteArray() << true;
        QTest::newRow("302 same origin") << 302 << false << QByteArray("GET") << QByteArray() << true;
        QTest::newRow("307 keeps POST") << 307 << false << QByteArray("POST") << QByteArray("{\"a\":1}") << true;
        QTest::newRow("303 other origin") << 303 << true << QByteArray("GET") << QByteArray() << false;
    }

    // A second server on its own port is the other origin. The first answer carries an absolute
    // Location and an X-Hop header. Only the final answer's headers reach the caller, and the
    // follow-up's method, body and credential headers are checked on the target.
    void redirectsFollowMethodAndCredentialRules()
    {
        QFETCH(int, status);
        QFETCH(bool, otherOrigin);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepsCredentials);
        PScriptedHttpServer server;
        PScriptedHttpServer other;
        // The target is the same server or the other one, chosen by the row.
        PScriptedHttpServer &target = otherOrigin ? other : server;
        const QByteArray location = target.url(QStringLiteral("/target")).toEncoded();
        server.route("POST", QStringLiteral("/start"), [status, location](const PRecordedRequest &) {
            return PScriptedReply::content(status, "text/html", "moved", {{"Location", location}, {"X-Hop", "1"}});
        });
        // An empty method matches any, so the target answers the follow-up whether it arrives as
        // GET or POST.
        target.route({}, QStringLiteral("/target"), [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "\"done\"");
        });
        PDeadlineHttpClient client(3000ms);
        PHttpRequest sent = request("POST", server.url(QStringLiteral("/start")), "{\"a\":1}");
        sent.setHeader("Content-Type", "application/json");
        sent.setHeader("Authorization", "Bearer secret");
        sent.setHeader("apikey", "anon");

        P_AWAIT(response, client.send(sent));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.body, QByteArray("\"done\""));
        QVERIFY(!response.hasHeader("X-Hop")); // only the final response's headers
        QCOMPARE(response.header("Content-Type"), QByteArray("application/json; charset=utf-8"));

        const PRecordedRequest followed = target.lastRequest();
        QCOMPARE(followed.path, QStringLiteral("/target"));
        QCOMPARE(followed.method, method);
        QCOMPARE(followed.body, body);
        // Both apikey and Authorization follow the redirect only within the same origin.
        QCOMPARE(followed.hasHeader("apikey"), keepsCredentials);
        QCOMPARE(followed.hasHeader("Authorization"), keepsCredentials);
    }

    void bodyIsNeverRedirectedToAnotherOrigin_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }

    // A 307 or 308 would resend the POST body. When the Location is another origin, the client
    // fails with a plain ClientException, and the other server receives no request at all.
    void bodyIsNeverRedirectedToAnotherOrigin()
    {
        QFETCH(int, status);
        PScriptedHttpServer server;
        PScriptedHttpServer other;
        const QByteArray location = other.url(QStringLiteral("/token")).toEncoded();
        server.route("POST", QStringLiteral("/token"), [status, location](const PRecordedRequest &) {
            return PScriptedReply::content(status, "text/html", "moved", {{"Location", location}});
        });
        other.setDefaultReply(PScriptedReply::json(200, "{}"));
        PDeadlineHttpClient client(3000ms);
        PHttpRequest sent = request("POST", server.url(QStringLiteral("/token")), "{\"password\":\"secret\"}");
        sent.setHeader("Content-Type", "application/json");
        // Only the error matters here; settle also returns the value and done flag.
        const std::exception_ptr error = PTestWait::settle(client.send(sent)).error;
        const auto *failure = PErrors::as<PClientException>(error);
        QVERIFY2(failure, "the body was sent on to the other origin");
        QCOMPARE(failure->typeName(), QStringLiteral("ClientException"));
        // Zero requests: not even a follow-up without the body reached the other origin.
        QCOMPARE(other.requestCount(), 0);
    }

    // Requests to one origin share at most kMaxConnectionsPerOrigin connections, kept between
    // requests; those beyond wait for one.
    void connectionsToAnOriginAreBoundedAndKept()
    {
        // The constants are pinned at 16 connections per origin and a 60 s idle timeout. Eighteen
        // held requests are sent. The server sees exactly 16 requests on 16 connections while the
        // other two wait. After release, all 18 are answered over the same 16 connections, and a
        // later request reuses one too.
        constexpr int bound = PHttpNetwork::kMaxConnectionsPerOrigin;
        QCOMPARE(bound, 16);
        QCOMPARE(PHttpNetwork::kIdleTimeout, std::chrono::milliseconds(60000));
        PScriptedHttpServer server;
        PScriptedReply held = PScriptedReply::json(200, "1");
        held.holdUntilReleased = true;
        server.setDefaultReply(held);
        PDeadlineHttpClient client(5000ms);
        std::vector<QCoro::Task<PHttpResponse>> sends;
        for (int index = 0; index < bound + 2; ++index)
            sends.push_back(client.send(request("GET", server.url(QStringLiteral("/r%1").arg(index)))));
        QVERIFY(server.waitForRequests(bound));
        QCOMPARE(server.openConnections(), bound);
        QCOMPARE(server.requestCount(), bound);
        // The default reply is switched to an immediate one before release, so the two waiting
        // requests are not held in turn once they go out.
        server.setDefaultReply(PScriptedReply::json(200, "1"));
        server.releaseHeld();
        for (QCoro::Task<PHttpResponse> &send : sends)
            QCOMPARE(PTestWait::result(std::move(send)).body, QByteArray("1"));
        // Still 16 accepted: the two queued requests went over freed connections, not new ones.
        QCOMPARE(server.acceptedConnections(), bound);
        // The queued two may go out in either order, so their paths are sorted before comparing.
        QStringList later{server.requests().at(bound).path, server.requests().at(bound + 1).path};
        later.sort();
        QCOMPARE(later, (QStringList{QStringLiteral("/r%1").arg(bound), QStringLiteral("/r%1").arg(bound + 1)}));
        // Kept for the next request.
        P_AWAIT(again, client.send(request("GET", server.url(QStringLiteral("/again")))));
        QCOMPARE(again.body, QByteArray("1"));
        // No new connection was accepted for the later request: a kept one served it.
        QCOMPARE(server.acceptedConnections(), bound);
    }

    // Six slow answers (a screen's reads) leave room for a quick one: it is answered while they wait.
    void quickReadIsNotHeldBehindSlowOnes()
    {
        // Slow requests are held and quick ones answered at once. Six held requests fill six
        // connections, well under the bound of 16, so the quick request gets another connection
        // and is answered while all six still wait.
        PScriptedHttpServer server;
        server.route("GET", QStringLiteral("/slow"), [](const PRecordedRequest &) {
            PScriptedReply held = PScriptedReply::json(200, "\"slow\"");
            held.holdUntilReleased = true;
            return held;
        });
        server.route("GET", QStringLiteral("/quick"), [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "\"quick\"");
        });
        PDeadlineHttpClient client(5000ms);
        std::vector<QCoro::Task<PHttpResponse>> slow;
        for (int index = 0; index < 6; ++index)
            slow.push_back(client.send(request("GET", server.url(QStringLiteral("/slow")))));
        QVERIFY(server.waitForRequests(6));

        // It completes while six replies are still held.
        P_AWAIT(quick, client.send(request("GET", server.url(QStringLiteral("/quick")))));
        QCOMPARE(quick.body, QByteArray("\"quick\""));
        QCOMPARE(server.heldReplies(), 6); // the slow ones still wait
        server.releaseHeld();
        for (QCoro::Task<PHttpResponse> &send : slow)
            QCOMPARE(PTestWait::result(std::move(send)).body, QByteArray("\"slow\""));
    }

    // A server reads the request and closes the connection without a byte of answer (its keep-alive
    // ran out just then, or it fell over). A request that changes data (a new table, say) reached
    // it once and fails with the network's failure, the owner told to check the connection; it goes
    // over a new connection even when one is kept. A read, and a request marked idempotent, went
    // over the kept connection and is sent once more, over a new one, and answered.
    void nothingThatChangesDataIsSentTwice_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("markedIdempotent");
        QTest::addColumn<bool>("answered");
        QTest::newRow("POST") << QByteArray("POST") << false << false;
        QTest::newRow("PATCH") << QByteArray("PATCH") << false << false;
        QTest::newRow("DELETE") << QByteArray("DELETE") << false << false;
        QTest::newRow("GET") << QByteArray("GET") << false << true;
        QTest::newRow("HEAD") << QByteArray("HEAD") << false << true;
        QTest::newRow("POST marked idempotent (a read by RPC)") << QByteArray("POST") << true << true;
    }

    void nothingThatChangesDataIsSentTwice()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, markedIdempotent);
        QFETCH(bool, answered);
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::json(200, "[]"));
        PDeadlineHttpClient client(3000ms);
        // Leaves one kept connection for the request under test to reuse or avoid.
        P_AWAIT(warm, client.send(request("GET", server.url(QStringLiteral("/warm")))));
        QCOMPARE(server.openConnections(), 1); // kept

        server.route({}, QStringLiteral("/rest/v1/restaurant_tables"), [&server](const PRecordedRequest &) {
            // The first one that comes is read and dropped; a second is answered.
            int seen = 0;
            // seen is 1 on the first such request, which shows the request being answered is
            // already recorded; that first one is dropped.
            for (const PRecordedRequest &recorded : server.requests())
                seen += recorded.path == QLatin1String("/rest/v1/restaurant_tables") ? 1 : 0;
            return seen == 1 ? PScriptedReply::dropped() : PScriptedReply::json(201, R"([{"id":"t1"}])");
        });
        PHttpRequestOptions options;
        // Marking a POST idempotent lets it be resent like a read.
        if (markedIdempotent)
            options.safety = PHttpRequestSafety::idempotent;
        // GET and HEAD carry no body; the others send the same JSON on every attempt.
        const QByteArray body = method == "GET" || method == "HEAD" ? QByteArray() : QByteArray(R"({"label":"T1"})");
        auto settled = PTestWait::settle(client.send(request(method, server.url(QStringLiteral("/rest/v1/restaurant_tables")), body), options));
        QVERIFY(settled.done);

        QList<PRecordedRequest> sent;
        for (const PRecordedRequest &recorded : server.requests()) {
            if (recorded.path == QLatin1String("/rest/v1/restaurant_tables"))
                sent.append(recorded);
        }
        // A read here means GET, HEAD or marked idempotent.
        const bool read = method == "GET" || method == "HEAD" || markedIdempotent;
        // The first attempt shares the warm request's connection exactly when it is a read; a
        // write always opens a new connection.
        QCOMPARE(sent.first().connectionId == server.requests().first().connectionId, read);
        if (!answered) {
            const auto *failure = PErrors::as<PClientSocketException>(settled.error);
            QVERIFY2(failure, qPrintable(PErrors::text(settled.error)));
            QCOMPARE(failure->message(), QStringLiteral("Connection closed before full header was received"));
            // One attempt only: a write reached the server once and is not sent again.
            QCOMPARE(sent.size(), 1);
            return;
        }
        QVERIFY2(settled.value, qPrintable(PErrors::text(settled.error)));
        QCOMPARE(settled.value->statusCode, 201);
        QCOMPARE(sent.size(), 2);
        // The second attempt went over a new connection and carried an identical body.
        QVERIFY(sent[1].connectionId != sent[0].connectionId);
        QCOMPARE(sent[1].body, sent[0].body);
    }

    // A read sent once more that meets a closed connection again fails: never a third time.
    void readIsSentAtMostTwice()
    {
        // Three warm requests are answered first and account for the 3 in the final count. After
        // that every request is dropped, so the read is sent, resent once, and then fails with a
        // socket exception: 3 + 2 requests in all.
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::json(200, "[]"));
        PDeadlineHttpClient client(3000ms);
        std::vector<QCoro::Task<PHttpResponse>> warm;
        for (int index = 0; index < 3; ++index)
            warm.push_back(client.send(request("GET", server.url(QStringLiteral("/warm")))));
        for (QCoro::Task<PHttpResponse> &send : warm)
            PTestWait::result(std::move(send));
        server.setDefaultReply(PScriptedReply::dropped());
        P_AWAIT_FAILURE(error, client.send(request("GET", server.url(QStringLiteral("/r")))));
        QVERIFY2(PErrors::as<PClientSocketException>(error), qPrintable(PErrors::text(error)));
        QCOMPARE(server.requestCount(), 3 + 2);
    }

    // Header fields that would end their line are not sent.
    void headerFieldsThatBreakTheLineAreRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("CR LF in a value") << QByteArray("X-Note") << QByteArray("a\r\nX-Injected: 1");
        QTest::newRow("LF in a value") << QByteArray("Authorization") << QByteArray("Bearer a\nb");
        QTest::newRow("colon in a name") << QByteArray("X:Note") << QByteArray("s3cret");
        QTest::newRow("space in a name") << QByteArray("X Note") << QByteArray("s3cret");
    }

    // The bad field is appended straight onto the headers list. send() fails with PArgumentError,
    // its text leaves out the value, and the server receives nothing.
    void headerFieldsThatBreakTheLineAreRefused()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        PScriptedHttpServer server;
        PDeadlineHttpClient client(2000ms);
        PHttpRequest sent = request("GET", server.url(QStringLiteral("/x")));
        sent.headers.append({name, value});
        P_AWAIT_FAILURE(error, client.send(sent));
        const auto *refused = PErrors::as<PArgumentError>(error);
        QVERIFY2(refused, qPrintable(PErrors::text(error)));
        QVERIFY(!PErrors::text(error).contains(QString::fromLatin1(value))); // a value may be a secret
        QCOMPARE(server.requestCount(), 0);
    }

    // A name whose first address never answers (a broken IPv6 route at home or in a hotel) is
    // reached through its next address well within the request's deadline: the addresses are raced.
    void unansweringFirstAddressGivesWayToTheNext()
    {
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::json(200, "\"reached\""));
        // Same port as the server, so only the address decides which one is reached.
        const Blackhole unanswering("127.0.0.2", server.port());
        QVERIFY(unanswering.isReady());
        // An IPv6 address (the mapped form of the unanswering one) first, as a resolver orders
        // them, then the server's.
        PHttpNetwork::Settings settings;
        // The entry reads name:port:addresses, with the addresses in the order they are tried.
        settings.resolve = {QStringLiteral("parlivo-eyeballs.test:%1:[::ffff:127.0.0.2],127.0.0.1").arg(server.port())};
        PHttpNetwork network(settings);
        // The client uses this network and its resolve settings instead of its own.
        PDeadlineHttpClient client(1000ms, &network);
        const QUrl url(QStringLiteral("http://parlivo-eyeballs.test:%1/rest/v1/x").arg(server.port()));
        P_AWAIT(response, client.send(request("GET", url)));
        QCOMPARE(response.body, QByteArray("\"reached\""));
    }

    // connectionCount() is what is open: an attempt libcurl gives up before it connects (the losing
    // address of a race, a refused connect, one the request stopped waiting for) is not counted.
    void connectionCountIsWhatIsOpen_data()
    {
        QTest::addColumn<QString>("addresses"); // the name's, in the order they are tried
        QTest::addColumn<bool>("toClosedPort"); // else the server's (which 127.0.0.2 never answers)
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<bool>("answered");
        QTest::newRow("race lost by an unanswering first address")
            << QStringLiteral("[::ffff:127.0.0.2],127.0.0.1") << false << 5000 << true;
        QTest::newRow("connect refused") << QStringLiteral("127.0.0.1") << true << 5000 << false;
        QTest::newRow("connect given up") << QStringLiteral("127.0.0.2") << false << 300 << false;
    }

    // Three ways a connect attempt ends without staying open: it loses a race, it is refused, or
    // the deadline gives up on it. In each, only an answered request leaves a counted connection,
    // the one kept afterwards.
    void connectionCountIsWhatIsOpen()
    {
        QFETCH(QString, addresses);
        QFETCH(bool, toClosedPort);
        QFETCH(int, deadlineMs);
        QFETCH(bool, answered);
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::json(200, "\"reached\""));
        const Blackhole unanswering("127.0.0.2", server.port());
        QVERIFY(unanswering.isReady());
        // The refused row points at a port with no listener; the others use the server's port.
        const quint16 port = toClosedPort ? closedPort() : server.port();
        PHttpNetwork::Settings settings;
        settings.resolve = {QStringLiteral("parlivo-count.test:%1:%2").arg(port).arg(addresses)};
        PHttpNetwork network(settings);
        PDeadlineHttpClient client(std::chrono::milliseconds(deadlineMs), &network);
        const QUrl url(QStringLiteral("http://parlivo-count.test:%1/rest/v1/x").arg(port));

        auto [response, error, done] = PTestWait::settle(client.send(request("GET", url)));
        QVERIFY(done);
        QVERIFY2(bool(response) == answered, qPrintable(PErrors::text(error)));
        // 1 only for the kept connection of an answered request; the unfinished attempts add
        // nothing.
        QCOMPARE(network.connectionCount(), answered ? 1 : 0);
        QCOMPARE(server.openConnections(), answered ? 1 : 0); // the kept connection
    }

    // Proxies from the environment, as libcurl reads them: plain http goes to http_proxy as a proxied
    // request (the absolute URL, no tunnel); https asks https_proxy for a tunnel, and goes direct
    // when only http_proxy is set (never tunnelled through it); loopback goes direct.
    void proxiesFromTheEnvironment_data()
    {
        QTest::addColumn<bool>("withHttpsProxy");
        QTest::newRow("http_proxy and https_proxy") << true;
        QTest::newRow("http_proxy only") << false;
    }

    void proxiesFromTheEnvironment()
    {
        // Each proxy refuses CONNECT with 403 and answers any other request. A bare TCP listener
        // stands in for the https origin and counts direct connections. Plain http goes through
        // http_proxy. https asks https_proxy for a tunnel when it is set and otherwise connects
        // directly, and fails either way. A loopback URL bypasses both proxies.
        QFETCH(bool, withHttpsProxy);
        PScriptedHttpServer httpProxy;
        PScriptedHttpServer httpsProxy;
        PScriptedHttpServer direct;
        // Both proxies get the same behaviour, so only the request counts tell which one was
        // asked.
        for (PScriptedHttpServer *proxy : {&httpProxy, &httpsProxy}) {
            proxy->setFallback([](const PRecordedRequest &asked) {
                if (asked.method == "CONNECT")
                    return PScriptedReply::content(403, "text/plain", "no tunnels here");
                return PScriptedReply::json(200, "\"via the proxy\"");
            });
        }
        direct.setDefaultReply(PScriptedReply::json(200, "\"direct\""));
        // The https origin itself: a listener that counts the connections made to it and closes them.
        QTcpServer secureOrigin;
        QVERIFY(secureOrigin.listen(QHostAddress::LocalHost, 0));
        int reachedDirectly = 0;
        // Drains every pending connection on each signal, counting it and closing it at once, so
        // no TLS handshake can complete.
        connect(&secureOrigin, &QTcpServer::newConnection, this, [&secureOrigin, &reachedDirectly] {
            while (QTcpSocket *socket = secureOrigin.nextPendingConnection()) {
                ++reachedDirectly;
                socket->close();
                socket->deleteLater();
            }
        });
        // The variables last for the test's scope and are set before the network is made and any
        // request is sent.
        const PScopedEnvironmentVariable http("http_proxy", httpProxy.url().toEncoded());
        // Optional, so https_proxy exists only in the row that sets it.
        std::optional<PScopedEnvironmentVariable> https;
        if (withHttpsProxy)
            https.emplace("https_proxy", httpsProxy.url().toEncoded());
        PHttpNetwork::Settings settings;
        // The test name resolves to loopback at the listener's port, so a direct https connection
        // lands on secureOrigin.
        settings.resolve = {QStringLiteral("parlivo-proxied.test:%1:127.0.0.1").arg(secureOrigin.serverPort())};
        PHttpNetwork network(settings);
        PDeadlineHttpClient client(3000ms, &network);

        P_AWAIT(plain, client.send(request("GET", QUrl(QStringLiteral("http://parlivo-proxied.test/rest/v1/x?select=id")))));
        QCOMPARE(plain.body, QByteArray("\"via the proxy\""));
        QCOMPARE(httpProxy.requestCount(), 1);
        QCOMPARE(httpProxy.lastRequest().method, QByteArray("GET"));
        // A proxied plain request carries the absolute URL as its target and the origin host in
        // Host.
        QCOMPARE(httpProxy.lastRequest().target, QByteArray("http://parlivo-proxied.test/rest/v1/x?select=id"));
        QCOMPARE(httpProxy.lastRequest().header("Host"), QByteArray("parlivo-proxied.test"));

        const QString secureAuthority = QStringLiteral("parlivo-proxied.test:%1").arg(secureOrigin.serverPort());
        // This fails whichever way it goes: the proxy answers CONNECT with 403, or the direct
        // connection is closed at once.
        P_AWAIT_FAILURE(error, client.send(request("GET", QUrl(QStringLiteral("https://%1/rest/v1/x").arg(secureAuthority)))));
        QVERIFY2(PErrors::as<PClientException>(error), qPrintable(PErrors::text(error)));
        QCOMPARE(httpProxy.requestCount(), 1); // never a tunnel through http_proxy
        if (withHttpsProxy) {
            QCOMPARE(httpsProxy.requestCount(), 1);
            QCOMPARE(httpsProxy.lastRequest().method, QByteArray("CONNECT"));
            // A CONNECT target is host:port, here the name and the listener's port.
            QCOMPARE(httpsProxy.lastRequest().target, secureAuthority.toLatin1());
            QCOMPARE(reachedDirectly, 0);
        } else {
            QCOMPARE(httpsProxy.requestCount(), 0);
            QCOMPARE(reachedDirectly, 1);
        }

        P_AWAIT(local, client.send(request("GET", direct.url(QStringLiteral("/x")))));
        QCOMPARE(local.body, QByteArray("\"direct\""));
        // The loopback request added nothing to either proxy's count.
        QCOMPARE(httpProxy.requestCount() + httpsProxy.requestCount(), withHttpsProxy ? 2 : 1);
    }

    // A client made for one request goes as soon as its answer is in: from inside the code of the
    // connection that delivered it.
    void clientGoneWithItsOnlyAnswer()
    {
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::json(200, "1"));
        // The client lives inside the coroutine and is destroyed as the coroutine finishes with
        // the body. Three rounds show that each teardown leaves the next client able to send.
        const auto once = [](PHttpRequest sent) -> QCoro::Task<QByteArray> {
            auto client = std::make_unique<PDeadlineHttpClient>(2000ms);
            auto sending = client->send(std::move(sent));
            const PHttpResponse response = co_await std::move(sending);
            co_return response.body;
        };
        for (int round = 0; round < 3; ++round)
            QCOMPARE(PTestWait::result(once(request("GET", server.url(QStringLiteral("/once"))))), QByteArray("1"));
    }

    // Two clients over one network: both requests are announced through its requestSent signal in
    // order, and the server accepts a single connection for both.
    void usesTheGivenNetwork()
    {
        // Two clients over one network share its kept connections.
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::json(200, "1"));
        PHttpNetwork network;
        QStringList sent;
        // The signal gives the URL of each request as the network sends it; only the path is
        // recorded.
        connect(&network, &PHttpNetwork::requestSent, this, [&sent](const QUrl &url) { sent.append(url.path()); });
        PDeadlineHttpClient first(2000ms, &network);
        PDeadlineHttpClient second(2000ms, &network);
        P_AWAIT(response1, first.send(request("GET", server.url(QStringLiteral("/n")))));
        P_AWAIT(response2, second.send(request("GET", server.url(QStringLiteral("/m")))));
        QCOMPARE(response2.body, QByteArray("1"));
        QCOMPARE(sent, (QStringList{QStringLiteral("/n"), QStringLiteral("/m")}));
        // The second client reused the first one's kept connection.
        QCOMPARE(server.acceptedConnections(), 1);
        QCOMPARE(network.connectionCount(), 1);
    }
};

// Expands to the program entry that runs this test class. The moc include below supplies the
// meta-object code Q_OBJECT needs for a class defined in a .cpp file.
P_TEST_MAIN(TestDeadlineHttpClient)
#include "test_deadline_http_client.moc"
