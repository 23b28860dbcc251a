/*
 * Tests a loopback HTTP server whose answers a test scripts ahead of time, checking both what the
 * client receives and what the server recorded. Each test builds a PScriptedHttpServer and scripts
 * replies in one of three ways: enqueue adds replies that are used in order, route answers one
 * method and path, and setDefaultReply answers whatever is left. It then sends requests, through
 * QNetworkAccessManager or through a raw QTcpSocket when the exact bytes matter. Replies must be
 * scripted before the request arrives, because the server picks its answer when the request comes
 * in. The checks then read the reply together with the server's counters and its recorded
 * requests.
 */
#include "support/test_main.h"
#include "tests/support/scripted_http_server.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

class TestScriptedHttpServer : public QObject
{
    Q_OBJECT

private:
    // Wraps the reply in a unique_ptr, so each test's reply is deleted when its variable goes out
    // of scope instead of lingering until the manager is destroyed.
    std::unique_ptr<QNetworkReply> get(QNetworkAccessManager &nam, const QUrl &url)
    {
        return std::unique_ptr<QNetworkReply>(nam.get(QNetworkRequest(url)));
    }

    // Checks isFinished first because the finished signal may already have fired before the spy
    // exists; a spy attached afterwards would never see it and would wait out the whole timeout.
    // Returns false on timeout, so the QVERIFY fails.
    static bool waitFinished(QNetworkReply *reply, int timeoutMs = 5000)
    {
        return reply->isFinished() || QSignalSpy(reply, &QNetworkReply::finished).wait(timeoutMs);
    }

private Q_SLOTS:
    void listensOnLoopbackWithFreePort()
    {
        PScriptedHttpServer a;
        PScriptedHttpServer b;
        QVERIFY(a.port() != 0);
        QVERIFY(a.port() != b.port());
        QCOMPARE(a.url().toString(), QStringLiteral("http://127.0.0.1:%1").arg(a.port()));
        QCOMPARE(a.url(QStringLiteral("/x?y=1")).toString(),
                 QStringLiteral("http://127.0.0.1:%1/x?y=1").arg(a.port()));
    }

    void recordsRequestsAndAnswersFromQueue()
    {
        PScriptedHttpServer server;
        // The third argument adds a response header; the client reads it back as "x-extra" at 57.
        server.enqueue(PScriptedReply::json(201, R"({"ok":true})", {{"X-Extra", "1"}}));
        QSignalSpy received(&server, &PScriptedHttpServer::requestReceived);

        QNetworkAccessManager nam;
        // The literal comma in select and the encoded %2C in id test the two query views: rawQuery
        // keeps the bytes as sent, and query gives decoded values.
        QNetworkRequest request(server.url(QStringLiteral("/rest/v1/items?select=id,name&id=eq.5%2C6")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("X-Client", "parlivo");
        std::unique_ptr<QNetworkReply> reply(nam.post(request, QByteArray(R"({"name":"Ana"})")));
        QVERIFY(waitFinished(reply.get()));

        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(reply->rawHeader("x-extra"), QByteArray("1"));
        QCOMPARE(reply->readAll(), QByteArray(R"({"ok":true})"));

        QCOMPARE(received.size(), 1);
        // The signal's first argument is 0 for this first request.
        QCOMPARE(received.first().first().toInt(), 0);
        QCOMPARE(server.requestCount(), 1);
        const PRecordedRequest recorded = server.requests().first();
        QCOMPARE(recorded.method, QByteArray("POST"));
        QCOMPARE(recorded.path, QStringLiteral("/rest/v1/items"));
        QCOMPARE(recorded.rawQuery, QByteArray("select=id,name&id=eq.5%2C6"));
        QCOMPARE(recorded.query.queryItemValue(QStringLiteral("select")), QStringLiteral("id,name"));
        // Header lookup on the recorded request ignores case: both the lower-case name here and
        // the upper-case one below match.
        QCOMPARE(recorded.header("x-client"), QByteArray("parlivo"));
        QCOMPARE(recorded.header("CONTENT-TYPE"), QByteArray("application/json"));
        QCOMPARE(recorded.json().object().value(QStringLiteral("name")).toString(), QStringLiteral("Ana"));
    }

    // The order of precedence: a matching route is consulted before the queue, an unmatched path
    // takes the next queued reply, and once the queue is empty a 404 JSON reply answers.
    void routeWinsOverQueueAndDefaultIs404()
    {
        PScriptedHttpServer server;
        server.enqueue(PScriptedReply::json(200, "[1]"));
        server.route("GET", QStringLiteral("/routed"), [](const PRecordedRequest &request) {
            return PScriptedReply::json(200, "\"" + request.query.queryItemValue(QStringLiteral("q")).toUtf8() + "\"");
        });
        QNetworkAccessManager nam;

        auto routed = get(nam, server.url(QStringLiteral("/routed?q=abc")));
        QVERIFY(waitFinished(routed.get()));
        QCOMPARE(routed->readAll(), QByteArray("\"abc\""));
        // The routed request left the queued reply untouched, so the queue still holds it.
        QCOMPARE(server.queuedReplies(), 1);

        auto queued = get(nam, server.url(QStringLiteral("/other")));
        QVERIFY(waitFinished(queued.get()));
        QCOMPARE(queued->readAll(), QByteArray("[1]"));

        // Same path as before, but the queue is now empty, so only the default can answer.
        auto fallback = get(nam, server.url(QStringLiteral("/other")));
        QVERIFY(waitFinished(fallback.get()));
        QCOMPARE(fallback->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(fallback->header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("application/json; charset=utf-8"));
    }

    // QNetworkAccessManager keeps the connection alive, so all three requests arrive on one
    // accepted connection. Connection ids start at 1, so the third request still carries id 1.
    void keepsConnectionAliveAcrossRequests()
    {
        PScriptedHttpServer server;
        QNetworkAccessManager nam;
        // Each reply is enqueued just before its request, so the queue never holds more than one
        // and request i gets body i.
        for (int i = 0; i < 3; ++i) {
            server.enqueue(PScriptedReply::json(200, QByteArray::number(i)));
            auto reply = get(nam, server.url(QStringLiteral("/n")));
            QVERIFY(waitFinished(reply.get()));
            QCOMPARE(reply->readAll(), QByteArray::number(i));
        }
        QCOMPARE(server.acceptedConnections(), 1);
        QCOMPARE(server.requests().at(2).connectionId, 1);
    }

    // A held reply parks a response until releaseHeld. Meanwhile a request on a second connection
    // is answered, which shows the server serves connections independently.
    void servesConnectionsInParallel()
    {
        PScriptedHttpServer server;
        PScriptedReply held = PScriptedReply::json(200, "\"held\"");
        held.holdUntilReleased = true;
        // The lambda captures held by value, so every call returns a copy with holdUntilReleased
        // already set.
        server.route("GET", QStringLiteral("/held"), [held](const PRecordedRequest &) { return held; });
        server.route("GET", QStringLiteral("/fast"), [](const PRecordedRequest &) {
            return PScriptedReply::json(200, "\"fast\"");
        });
        QNetworkAccessManager nam;

        auto slow = get(nam, server.url(QStringLiteral("/held")));
        // Waiting until the held request has arrived means the first connection is busy, so /fast
        // must open a second one. That is why openConnections is 2 below.
        QVERIFY(server.waitForRequests(1));
        auto fast = get(nam, server.url(QStringLiteral("/fast")));
        QVERIFY(waitFinished(fast.get()));
        QCOMPARE(fast->readAll(), QByteArray("\"fast\""));
        QVERIFY(!slow->isFinished());
        QCOMPARE(server.heldReplies(), 1);
        QCOMPARE(server.openConnections(), 2);

        server.releaseHeld();
        QVERIFY(waitFinished(slow.get()));
        QCOMPARE(slow->readAll(), QByteArray("\"held\""));
        QCOMPARE(server.heldReplies(), 0);
    }

    // Two rows: the chunks sent under a single Content-Length, or with chunked transfer encoding.
    void sendsChunksOneByOne_data()
    {
        QTest::addColumn<bool>("chunkedEncoding");
        QTest::newRow("content-length") << false;
        QTest::newRow("chunked") << true;
    }

    void sendsChunksOneByOne()
    {
        QFETCH(bool, chunkedEncoding);
        PScriptedHttpServer server;
        // The body is empty and the chunks carry it instead; the 100 ms gap between chunks makes
        // readyRead fire more than once.
        PScriptedReply reply = PScriptedReply::content(200, "text/plain", {});
        reply.chunks = {"first-", "second-", "third"};
        reply.chunkDelayMs = 100;
        reply.chunkedEncoding = chunkedEncoding;
        server.enqueue(reply);

        QNetworkAccessManager nam;
        auto networkReply = get(nam, server.url(QStringLiteral("/stream")));
        QList<QByteArray> parts;
        connect(networkReply.get(), &QNetworkReply::readyRead, this,
                [&] { parts.append(networkReply->readAll()); });
        QVERIFY(waitFinished(networkReply.get()));
        QCOMPARE(networkReply->error(), QNetworkReply::NoError);
        QCOMPARE(parts.join(), QByteArray("first-second-third"));
        // With chunks 100 ms apart the client must see at least two reads, and the first read
        // holds exactly the first chunk.
        QVERIFY2(parts.size() >= 2, "chunks must arrive separately");
        QCOMPARE(parts.first(), QByteArray("first-"));
        // Which framing header appears follows the row: Transfer-Encoding without Content-Length
        // when chunked, Content-Length alone otherwise.
        QCOMPARE(networkReply->hasRawHeader("Transfer-Encoding"), chunkedEncoding);
        QCOMPARE(networkReply->hasRawHeader("Content-Length"), !chunkedEncoding);
    }

    // A declared length of 100 with a 4-byte body leaves the client waiting for 96 more bytes; the
    // connection then closes, so the client reports RemoteHostClosedError rather than a clean
    // finish.
    void declaredLengthLargerThanBodyTruncates()
    {
        PScriptedHttpServer server;
        PScriptedReply reply = PScriptedReply::json(200, "[1,2");
        reply.declaredLength = 100;
        server.enqueue(reply);

        QNetworkAccessManager nam;
        auto networkReply = get(nam, server.url(QStringLiteral("/truncated")));
        QVERIFY(waitFinished(networkReply.get()));
        QCOMPARE(networkReply->error(), QNetworkReply::RemoteHostClosedError);
        QCOMPARE(networkReply->rawHeader("Content-Length"), QByteArray("100"));
    }

    // declaredLength -1 omits Content-Length, so the body ends when the server closes the
    // connection. The client accepts that as success, and waitForOpenConnections(0) confirms the
    // close.
    void undeclaredLengthEndsWithClose()
    {
        PScriptedHttpServer server;
        PScriptedReply reply = PScriptedReply::content(200, "application/octet-stream", "abcdef");
        reply.declaredLength = -1;
        server.enqueue(reply);

        QNetworkAccessManager nam;
        auto networkReply = get(nam, server.url(QStringLiteral("/undeclared")));
        QVERIFY(waitFinished(networkReply.get()));
        QCOMPARE(networkReply->error(), QNetworkReply::NoError);
        QVERIFY(!networkReply->hasRawHeader("Content-Length"));
        QCOMPARE(networkReply->readAll(), QByteArray("abcdef"));
        QVERIFY(server.waitForOpenConnections(0));
    }

    void droppedConnectionGivesNoReply()
    {
        PScriptedHttpServer server;
        // The network stack may retry once on a fresh connection: drop that one too.
        server.setDefaultReply(PScriptedReply::dropped());

        QNetworkAccessManager nam;
        auto networkReply = get(nam, server.url(QStringLiteral("/drop")));
        QVERIFY(waitFinished(networkReply.get()));
        QCOMPARE(networkReply->error(), QNetworkReply::RemoteHostClosedError);
        // The status is 0 because no status line ever arrived.
        QCOMPARE(networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
        // At least one, not exactly one, because of the retry noted above.
        QVERIFY(server.requestCount() >= 1);
    }

    // The expected bytes at each cut point. afterStatusLine sends only the status line.
    // afterHeaders adds the headers up to the blank line, with Content-Length 11 for the 11 bytes
    // of {"ok":true}, but none of the body.
    void cutClosesAtItsPoint_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("after the status line") << int(PScriptedReply::Cut::afterStatusLine)
                                               << QByteArray("HTTP/1.1 200 OK\r\n");
        QTest::newRow("after the headers")
            << int(PScriptedReply::Cut::afterHeaders)
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n");
    }

    void cutClosesAtItsPoint()
    {
        QFETCH(int, cut);
        QFETCH(QByteArray, received);
        PScriptedHttpServer server;
        // Cut(cut) converts back the int stored in the data row; the column is declared as int.
        server.enqueue(PScriptedReply::cutAt(PScriptedReply::Cut(cut),
                                             PScriptedReply::content(200, "application/json", R"({"ok":true})")));

        // A raw socket, to see exactly which bytes came before the close.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /cut HTTP/1.1\r\nHost: localhost\r\n\r\n");
        QByteArray answer;
        // Bytes are collected until the server closes. The readAll after the loop catches bytes
        // that arrived together with the close.
        QVERIFY(QTest::qWaitFor([&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, 5000));
        answer += socket.readAll();
        QCOMPARE(answer, received);
        QCOMPARE(server.requestCount(), 1);
    }

    // A raw reply is its bytes and nothing else, and the connection stays open after it; late bytes
    // of a reply come on that connection in front of the next reply.
    void rawRepliesAndLateBytes()
    {
        PScriptedHttpServer server;
        // Raw bytes with a conflicting "5, 10" Content-Length come back unchanged (272), so a raw
        // reply is neither checked nor rewritten.
        const QByteArray raw = "HTTP/1.1 200 OK\r\nContent-Length: 5, 10\r\n\r\nhelloworld";
        server.enqueue(PScriptedReply::rawBytes(raw));
        // A 204 with no content type and no body yields only the status line and the blank line
        // (274). Its lateBytes "stray" go out after it and so arrive in front of the next reply,
        // as 276 checks.
        PScriptedReply noContent = PScriptedReply::content(204, {}, {});
        noContent.lateBytes = "stray";
        server.enqueue(noContent);
        server.enqueue(PScriptedReply::content(200, "text/plain", "ok"));

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        QByteArray answer;
        // ask clears answer, sends one request and waits until answer ends with the given text. It
        // reads up to an ending rather than to a close, because this connection stays open.
        const auto ask = [&socket, &answer](const QByteArray &path, const QByteArray &ending) {
            answer.clear();
            socket.write("GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
            return QTest::qWaitFor([&] {
                answer += socket.readAll();
                return answer.endsWith(ending);
            }, 5000);
        };
        QVERIFY(ask("/raw", "helloworld"));
        QCOMPARE(answer, raw);
        QVERIFY(ask("/no-content", "\r\n\r\n"));
        QCOMPARE(answer, QByteArray("HTTP/1.1 204 No Content\r\n\r\n"));
        QVERIFY(ask("/ok", "ok"));
        QVERIFY2(answer.startsWith("strayHTTP/1.1 200 OK\r\n"), answer.constData());
        QCOMPARE(server.acceptedConnections(), 1);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    // A tunnel answers CONNECT with 200, then carries bytes both ways between the client and the
    // port it goes to, and closes when the other end does; the other end sees the bytes the client
    // sent after the CONNECT, nothing of the CONNECT itself.
    void tunnelCarriesBytesBothWays()
    {
        PScriptedHttpServer origin;
        origin.route("GET", QStringLiteral("/x"), [](const PRecordedRequest &) { return PScriptedReply::json(200, "\"origin\""); });
        PScriptedHttpServer proxy;
        // The tunnel goes to origin.port() whatever host the CONNECT names, so "origin.test:443"
        // is only recorded, never resolved.
        proxy.setDefaultReply(PScriptedReply::tunnel(origin.port()));

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, proxy.port());
        QVERIFY(socket.waitForConnected(5000));
        QByteArray answer;
        const auto readUntil = [&socket, &answer](const QByteArray &ending) {
            return QTest::qWaitFor([&] {
                answer += socket.readAll();
                return answer.endsWith(ending);
            }, 5000);
        };
        socket.write("CONNECT origin.test:443 HTTP/1.1\r\nHost: origin.test:443\r\n\r\n");
        QVERIFY(readUntil("\r\n\r\n"));
        QCOMPARE(answer, QByteArray("HTTP/1.1 200 Connection established\r\n\r\n"));
        QCOMPARE(proxy.lastRequest().method, QByteArray("CONNECT"));
        QCOMPARE(proxy.lastRequest().target, QByteArray("origin.test:443"));

        answer.clear();
        // Connection: close makes the origin close after its reply, and the tunnel then closes the
        // client's side too (314).
        socket.write("GET /x HTTP/1.1\r\nHost: origin.test\r\nConnection: close\r\n\r\n");
        QVERIFY(readUntil("\"origin\""));
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
        QCOMPARE(origin.requestCount(), 1);
        QCOMPARE(origin.lastRequest().path, QStringLiteral("/x"));
        // The proxy records only the CONNECT; the tunnelled GET is counted by the origin alone.
        QCOMPARE(proxy.requestCount(), 1);
        QVERIFY(QTest::qWaitFor([&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    }

    void headerDelayHoldsTheStatusLine()
    {
        PScriptedHttpServer server;
        PScriptedReply reply = PScriptedReply::json(200, "{}");
        // The status line waits 200 ms, so the 50 ms check below falls inside that window and sees
        // no status yet.
        reply.headerDelayMs = 200;
        server.enqueue(reply);

        QNetworkAccessManager nam;
        auto networkReply = get(nam, server.url(QStringLiteral("/slow")));
        QVERIFY(server.waitForRequests(1));
        QTest::qWait(50); // a fixed wait: the status line does not come in it
        QVERIFY(!networkReply->isFinished());
        QCOMPARE(networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
        QVERIFY(waitFinished(networkReply.get()));
        QCOMPARE(networkReply->error(), QNetworkReply::NoError);
    }

    // A client abort closes the connection, and the held reply goes with it. clear then drops the
    // recorded requests and the second reply still queued.
    void abortByClientClosesConnectionAndClearForgets()
    {
        PScriptedHttpServer server;
        PScriptedReply reply = PScriptedReply::json(200, "{}");
        reply.holdUntilReleased = true;
        server.enqueue(reply);
        server.enqueue(PScriptedReply::json(200, "{}"));

        QNetworkAccessManager nam;
        auto networkReply = get(nam, server.url(QStringLiteral("/held")));
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(server.openConnections(), 1);
        networkReply->abort();
        QVERIFY(server.waitForOpenConnections(0));
        QCOMPARE(server.heldReplies(), 0);
        server.releaseHeld(); // nothing to release, must not touch the closed connection

        server.clear();
        QCOMPARE(server.requestCount(), 0);
        QCOMPARE(server.queuedReplies(), 0);
    }

    void destroyingServerWithPendingTimersIsSafe()
    {
        QNetworkAccessManager nam;
        // Declared outside the block, so the reply outlives the server and can report how it
        // ended.
        std::unique_ptr<QNetworkReply> networkReply;
        {
            PScriptedHttpServer server;
            PScriptedReply reply = PScriptedReply::json(200, "{}");
            reply.chunks = {"a", "b"};
            reply.chunkDelayMs = 50;
            server.enqueue(reply);
            networkReply = get(nam, server.url(QStringLiteral("/x")));
            QVERIFY(server.waitForRequests(1));
        }
        QVERIFY(waitFinished(networkReply.get()));
        QVERIFY(networkReply->error() != QNetworkReply::NoError);
        // 100 ms is longer than the 50 ms chunk delay, so any timer the destroyed server left
        // would have fired inside this wait.
        QTest::qWait(100); // a fixed wait: the gone server's timers do nothing in it
    }
};

P_TEST_MAIN(TestScriptedHttpServer)
#include "test_scripted_http_server.moc"
