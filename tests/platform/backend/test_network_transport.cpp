/*
 * Drives PNetworkTransport::send against a PScriptedHttpServer that init creates before each test
 * and cleanup destroys after it, so every test starts with an empty reply queue. Replies are
 * queued with enqueue. PTestWait::result runs each send task to completion. failureType turns an
 * expected PException into its type name and text. Several tests also check that requestsInFlight
 * is back to 0 after a success, a timeout or close.
 */
#include "platform/backend/network_transport.h"
#include "platform/errors/exceptions.h"
#include "tests/support/test_wait.h"
#include "tests/support/scripted_http_server.h"

#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

// The default transport against the scripted server: complete responses of any status, and the
// typed failures for deadlines, closing, refused connections, truncated and oversized bodies.
class TestNetworkTransport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PScriptedHttpServer> m_server;

    // A bare GET to the current server, with only a method and a URL; it needs init to have
    // created m_server.
    PHttpRequest get(const QString &path)
    {
        PHttpRequest request;
        request.method = "GET";
        request.url = m_server->url(path);
        return request;
    }

    // Returns the exception's type name, or an empty string when the task succeeds, so an
    // unexpected success fails the caller's comparison. text is written only on failure.
    template<typename T>
    static QString failureType(QCoro::Task<T> task, QString *text = nullptr)
    {
        try {
            PTestWait::result(std::move(task));
        } catch (const PException &error) {
            if (text)
                *text = error.toText();
            return error.typeName();
        }
        return {};
    }

private Q_SLOTS:
    void init() { m_server = std::make_unique<PScriptedHttpServer>(); }
    void cleanup() { m_server.reset(); }

    void defaults()
    {
        const PNetworkTransport::Options options;
        // 30 s end to end.
        QCOMPARE(options.deadline, std::chrono::milliseconds(30000));
        // 16 MiB, 16,777,216 bytes.
        QCOMPARE(options.maxResponseBytes, qint64(16 * 1024 * 1024));
    }

    void anyStatusIsAResponse()
    {
        PNetworkTransport transport;
        // A 404 with a body is returned as a response, not thrown.
        m_server->enqueue(PScriptedReply::json(404, R"({"message":"nope"})", {{"X-Request-Id", "42"}}));
        PHttpRequest request;
        request.method = "POST";
        request.url = m_server->url("/functions/v1/fn");
        request.setHeader("Content-Type", "application/json");
        request.setHeader("apikey", "k");
        request.body = R"({"a":1})";
        const PHttpResponse response = PTestWait::result(transport.send(request));
        QCOMPARE(response.statusCode, 404);
        QCOMPARE(response.body, QByteArray(R"({"message":"nope"})"));
        // The header is looked up in lower case although it was sent as X-Request-Id.
        QCOMPARE(response.header("x-request-id"), QByteArray("42"));
        QCOMPARE(m_server->lastRequest().method, QByteArray("POST"));
        QCOMPARE(m_server->lastRequest().header("apikey"), QByteArray("k"));
        QCOMPARE(m_server->lastRequest().body, QByteArray(R"({"a":1})"));
        QCOMPARE(transport.requestsInFlight(), 0);
    }

    void deadlineCoversHeadersAndBody_data()
    {
        QTest::addColumn<int>("headerDelay");
        QTest::addColumn<int>("chunkDelay");
        // Each 2000 ms delay is far past the 150 ms deadline. One row stalls the headers, the
        // other the second body chunk, so the deadline must cover the whole exchange, not just the
        // wait for headers.
        QTest::newRow("headers late") << 2000 << 0;
        QTest::newRow("body late") << 0 << 2000;
    }

    void deadlineCoversHeadersAndBody()
    {
        QFETCH(int, headerDelay);
        QFETCH(int, chunkDelay);
        PNetworkTransport transport({.deadline = 150ms});
        PScriptedReply reply = PScriptedReply::json(200, {});
        reply.headerDelayMs = headerDelay;
        // The body goes out as two chunks, so the chunk delay falls between the "[" and the "]".
        reply.chunks = {"[", "]"};
        reply.chunkDelayMs = chunkDelay;
        m_server->enqueue(reply);
        QString text;
        QCOMPARE(failureType(transport.send(get("/slow")), &text), QStringLiteral("TimeoutException"));
        // The deadline is written as hours:minutes:seconds with six fractional digits.
        QCOMPARE(text, QStringLiteral("TimeoutException after 0:00:00.150000: HTTP GET request to %1 exceeded its end-to-end deadline")
                           .arg(m_server->url("/slow").toString()));
        QCOMPARE(transport.requestsInFlight(), 0);
    }

    void closeFailsRequestsInFlightAndLater()
    {
        PNetworkTransport transport;
        PScriptedReply held = PScriptedReply::json(200, "[]");
        // The server holds both replies, so both requests are still in flight when close runs.
        held.holdUntilReleased = true;
        m_server->enqueue(held);
        m_server->enqueue(held);
        QCoro::Task<PHttpResponse> first = transport.send(get("/a"));
        QCoro::Task<PHttpResponse> second = transport.send(get("/b"));
        // Waits until the server has both requests, so close aborts requests already sent and not
        // ones still starting.
        QVERIFY(m_server->waitForRequests(2));
        QCOMPARE(transport.requestsInFlight(), 2);
        transport.close();
        QString text;
        QCOMPARE(failureType(std::move(first), &text), QStringLiteral("ClientException"));
        QVERIFY(text.startsWith(QStringLiteral("ClientException: Request aborted")));
        QCOMPARE(failureType(std::move(second)), QStringLiteral("ClientException"));
        QCOMPARE(transport.requestsInFlight(), 0);
        // After close, a new send fails at once with a different message.
        QCOMPARE(failureType(transport.send(get("/c")), &text), QStringLiteral("ClientException"));
        QVERIFY(text.startsWith(QStringLiteral("ClientException: HTTP client is closed")));
    }

    void refusedConnectionIsASocketFailure()
    {
        // Listening and then closing gives a local port with nothing behind it, so the connection
        // is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        PNetworkTransport transport;
        PHttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
        QCOMPARE(failureType(transport.send(request)), QStringLiteral("ClientException with SocketException"));
    }

    void truncatedBodyIsAFailure()
    {
        PNetworkTransport transport;
        PScriptedReply reply = PScriptedReply::json(200, "[1,2,3]");
        // 100 bytes are declared but only 7 are sent; the connection ends early, and this counts
        // as a socket failure rather than a short body.
        reply.declaredLength = 100;
        m_server->enqueue(reply);
        QCOMPARE(failureType(transport.send(get("/t"))), QStringLiteral("ClientException with SocketException"));
    }

    void bodyWithoutLengthEndsWithTheConnection()
    {
        PNetworkTransport transport;
        PScriptedReply reply = PScriptedReply::json(200, "[1,2,3]");
        // No Content-Length: the body runs until the connection closes, and this is read as
        // complete.
        reply.declaredLength = -1;
        m_server->enqueue(reply);
        QCOMPARE(PTestWait::result(transport.send(get("/t"))).body, QByteArray("[1,2,3]"));
    }

    void responseSizeIsCapped_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("tooLarge");
        // The cap is 1000, and exactly 1000 bytes pass. The chunked rows send no declared length,
        // so the cap must hold on the running total of the streamed body.
        QTest::newRow("at the cap") << 1000 << false << false;
        QTest::newRow("over the cap") << 1001 << false << true;
        QTest::newRow("streamed at the cap") << 1000 << true << false;
        QTest::newRow("streamed over the cap") << 1500 << true << true;
    }

    void responseSizeIsCapped()
    {
        QFETCH(int, size);
        QFETCH(bool, chunked);
        QFETCH(bool, tooLarge);
        PNetworkTransport transport({.maxResponseBytes = 1000});
        PScriptedReply reply = PScriptedReply::content(200, "application/octet-stream", QByteArray(size, 'x'));
        if (chunked) {
            // Halves the body, with any odd byte in the second chunk; 1500 gives 750 and 750.
            reply.chunks = {QByteArray(size / 2, 'x'), QByteArray(size - size / 2, 'x')};
            reply.chunkedEncoding = true;
        }
        m_server->enqueue(reply);
        if (tooLarge) {
            QCOMPARE(failureType(transport.send(get("/big"))), QStringLiteral("PHttpResponseTooLargeException"));
        } else {
            QCOMPARE(PTestWait::result(transport.send(get("/big"))).body.size(), size);
        }
    }
};

QTEST_GUILESS_MAIN(TestNetworkTransport)
#include "test_network_transport.moc"
