#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_network.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_wait.h"

#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

// How an answer is framed, read as a user agent must read HTTP/1.1, and what a connection carries
// after an answer: against a loopback server that writes answers byte for byte.
class TestHttpExchange : public QObject
{
    Q_OBJECT

private:
    // Far beyond how long a test waits (PTestWait's limit): an answer that settles at all settled
    // long before it.
    static constexpr std::chrono::milliseconds kDeadline = 30s;

    static PHttpRequest requestOf(QByteArray method, QUrl url, QByteArray body = {})
    {
        PHttpRequest result;
        result.method = std::move(method);
        result.url = std::move(url);
        result.body = std::move(body);
        return result;
    }

    static QList<PRecordedRequest> requestsTo(const PScriptedHttpServer &server, const QString &path)
    {
        QList<PRecordedRequest> found;
        for (const PRecordedRequest &recorded : server.requests()) {
            if (recorded.path == path)
                found.append(recorded);
        }
        return found;
    }

    // How an outcome differs from the failure of an answer that could not be read (empty when it
    // is that failure).
    static QByteArray unlikeUnreadable(const PTestWait::Settled<PHttpResponse> &settled)
    {
        const auto *failure = PErrors::as<PClientException>(settled.error);
        if (!failure)
            return settled.value ? "the answer was taken: " + settled.value->body : PTestWait::describe(settled.error);
        if (!failure->message().startsWith(QStringLiteral("The response could not be read: ")))
            return failure->message().toUtf8();
        if (failure->isSocketException())
            return "a failure of the connection: " + failure->message().toUtf8();
        return {};
    }

private Q_SLOTS:
    // An answer whose body's end cannot be told fails at once, not at the request's deadline, and
    // its connection is not used again; a Transfer-Encoding decides over a Content-Length, and the
    // connection that carried both is not used again either. The same length given twice is one
    // length.
    void answersAreFramedAsAUserAgentReadsThem_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body"); // null: the answer is refused
        QTest::addColumn<bool>("connectionKept");
        const QByteArray status = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
        QTest::newRow("two different Content-Length fields")
            << status + "Content-Length: 5\r\nContent-Length: 10\r\n\r\nhelloworld" << QByteArray() << false;
        QTest::newRow("a list of different lengths")
            << status + "Content-Length: 5, 10\r\n\r\nhelloworld" << QByteArray() << false;
        QTest::newRow("a sign before the length") << status + "Content-Length: +5\r\n\r\nhello" << QByteArray() << false;
        QTest::newRow("a length of 20 digits")
            << status + "Content-Length: 99999999999999999999\r\n\r\nhello" << QByteArray() << false;
        QTest::newRow("white space before a colon")
            << status + "Content-Length : 5\r\n\r\nhello" << QByteArray() << false;
        QTest::newRow("an HTTP/2 status line on an HTTP/1.1 connection")
            << QByteArray("HTTP/2 200\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello") << QByteArray() << false;
        QTest::newRow("Transfer-Encoding and Content-Length")
            << status + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
            << QByteArray("hello") << false;
        QTest::newRow("a list of one length") << status + "Content-Length: 5, 5\r\n\r\nhello" << QByteArray("hello") << true;
        QTest::newRow("one length in two fields")
            << status + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello" << QByteArray("hello") << true;
    }

    void answersAreFramedAsAUserAgentReadsThem()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        QFETCH(bool, connectionKept);
        PScriptedHttpServer server;
        server.route("GET", QStringLiteral("/framed"), [answer](const PRecordedRequest &) {
            return PScriptedReply::rawBytes(answer); // the connection stays open after it
        });
        server.setDefaultReply(PScriptedReply::json(200, "\"next\""));
        PDeadlineHttpClient client(kDeadline);
        const QUrl url = server.url(QStringLiteral("/framed"));

        auto settled = PTestWait::settle(client.send(requestOf("GET", url)));
        QVERIFY2(settled.done, "the answer was waited for until the request's deadline");
        if (body.isNull()) {
            const QByteArray unlike = unlikeUnreadable(settled);
            QVERIFY2(unlike.isEmpty(), unlike.constData());
            QCOMPARE(PErrors::as<PClientException>(settled.error)->url(), url);
        } else {
            QVERIFY2(settled.value, PTestWait::describe(settled.error).constData());
            QCOMPARE(settled.value->statusCode, 200);
            QCOMPARE(settled.value->body, body);
        }

        P_AWAIT(next, client.send(requestOf("GET", server.url(QStringLiteral("/next")))));
        QCOMPARE(next.body, QByteArray("\"next\""));
        QCOMPARE(requestsTo(server, QStringLiteral("/framed")).size(), 1);
        const int framedOn = requestsTo(server, QStringLiteral("/framed")).first().connectionId;
        QCOMPARE(server.lastRequest().connectionId == framedOn, connectionKept);
    }

    // A Content-Length beside a Transfer-Encoding says nothing of the body handed on: the response
    // does not carry it.
    void transferEncodingDropsTheContentLength()
    {
        PScriptedHttpServer server;
        server.enqueue(PScriptedReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 99999999\r\n"
                                                "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"));
        PDeadlineHttpClient client(kDeadline, nullptr, 1000);
        P_AWAIT(response, client.send(requestOf("GET", server.url(QStringLiteral("/coded")))));
        QCOMPARE(response.body, QByteArray("ok"));
        QVERIFY(!response.hasHeader("Content-Length"));
        QCOMPARE(response.header("Transfer-Encoding"), QByteArray("chunked"));
    }

    // A server that sends bytes after an answer has ended (a body after a 204, a 304 or an answer to
    // HEAD, more than it declared) and keeps the connection open: the next read on that origin is
    // answered all the same. After an answer that has no body, the connection is not used again;
    // a read that meets such bytes on a kept connection goes once more over a new one. What changes
    // data never goes over a kept connection, and reaches the server once.
    void bytesAfterAnAnswerDoNotLoseTheNextRequest_data()
    {
        QTest::addColumn<QByteArray>("firstMethod");
        QTest::addColumn<PScriptedReply>("first");
        QTest::addColumn<QByteArray>("nextMethod");
        QTest::addColumn<bool>("markedIdempotent");
        QTest::addColumn<int>("nextSent"); // times the next request reached the server
        PScriptedReply noContent = PScriptedReply::json(204, {});
        noContent.lateBytes = "a body a 204 has not";
        PScriptedReply notModified = PScriptedReply::json(304, {});
        notModified.lateBytes = "a body a 304 has not";
        PScriptedReply headAnswer = PScriptedReply::json(200, "hello");
        headAnswer.lateBytes = "hello";
        PScriptedReply tooLong = PScriptedReply::json(200, "hello");
        tooLong.lateBytes = " and more than was declared";
        QTest::newRow("204, then a GET") << QByteArray("GET") << noContent << QByteArray("GET") << false << 1;
        QTest::newRow("304, then a GET") << QByteArray("GET") << notModified << QByteArray("GET") << false << 1;
        QTest::newRow("HEAD, then a GET") << QByteArray("HEAD") << headAnswer << QByteArray("GET") << false << 1;
        QTest::newRow("bytes past a length, then a GET") << QByteArray("GET") << tooLong << QByteArray("GET") << false << 2;
        QTest::newRow("bytes past a length, then a read by POST")
            << QByteArray("GET") << tooLong << QByteArray("POST") << true << 2;
        QTest::newRow("204, then a POST") << QByteArray("GET") << noContent << QByteArray("POST") << false << 1;
        QTest::newRow("bytes past a length, then a POST") << QByteArray("GET") << tooLong << QByteArray("POST") << false << 1;
    }

    void bytesAfterAnAnswerDoNotLoseTheNextRequest()
    {
        QFETCH(QByteArray, firstMethod);
        QFETCH(PScriptedReply, first);
        QFETCH(QByteArray, nextMethod);
        QFETCH(bool, markedIdempotent);
        QFETCH(int, nextSent);
        PScriptedHttpServer server;
        server.route({}, QStringLiteral("/first"), [first](const PRecordedRequest &) { return first; });
        server.route({}, QStringLiteral("/next"), [](const PRecordedRequest &) {
            return PScriptedReply::json(201, R"([{"id":"t1"}])");
        });
        PDeadlineHttpClient client(kDeadline);

        P_AWAIT(answer, client.send(requestOf(firstMethod, server.url(QStringLiteral("/first")))));
        QCOMPARE(answer.statusCode, first.status);
        QCOMPARE(answer.body, firstMethod == "HEAD" ? QByteArray() : first.body);

        PHttpRequestOptions options;
        if (markedIdempotent)
            options.safety = PHttpRequestSafety::idempotent;
        const QByteArray body = nextMethod == "POST" ? QByteArray(R"({"label":"T1"})") : QByteArray();
        P_AWAIT(next, client.send(requestOf(nextMethod, server.url(QStringLiteral("/next")), body), options));
        QCOMPARE(next.statusCode, 201);
        QCOMPARE(next.body, QByteArray(R"([{"id":"t1"}])"));
        const QList<PRecordedRequest> sent = requestsTo(server, QStringLiteral("/next"));
        QCOMPARE(sent.size(), nextSent);
        QVERIFY(sent.last().connectionId != requestsTo(server, QStringLiteral("/first")).first().connectionId);
        QCOMPARE(sent.last().body, body);
    }

    // A read goes once more, over a new connection, only when what came first on its kept connection
    // began no answer (the rest of an earlier one, an HTTP/0.9 reply to libcurl). An answer whose head
    // began as one and was refused for a fault of its own is the server's answer to this read: the
    // read fails, and the server sees it once.
    void readIsSentAgainOnlyAfterLeftovers_data()
    {
        QTest::addColumn<PScriptedReply>("before"); // the answer before, on the same connection
        QTest::addColumn<PScriptedReply>("answer"); // the read's first answer (the second is "next")
        QTest::addColumn<int>("sent");              // times the read reached the server
        const PScriptedReply plain = PScriptedReply::json(200, "\"before\"");
        PScriptedReply tooLong = plain;
        tooLong.lateBytes = " and more than was declared";
        const PScriptedReply next = PScriptedReply::json(200, "\"next\"");
        const QByteArray status = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
        QTest::newRow("leftovers of the answer before") << tooLong << next << 2;
        QTest::newRow("no status line") << plain << PScriptedReply::rawBytes("hello\r\n\r\n") << 2;
        QTest::newRow("a status line of HTTP/2")
            << plain << PScriptedReply::rawBytes("HTTP/2 200\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello") << 1;
        QTest::newRow("white space before a colon")
            << plain << PScriptedReply::rawBytes(status + "Content-Length : 5\r\n\r\nhello") << 1;
        QTest::newRow("a field without a colon")
            << plain << PScriptedReply::rawBytes(status + "Content-Length: 5\r\nno colon\r\n\r\nhello") << 1;
        QTest::newRow("a Content-Length that is no number")
            << plain << PScriptedReply::rawBytes(status + "Content-Length: five\r\n\r\nhello") << 1;
        QTest::newRow("two different lengths")
            << plain << PScriptedReply::rawBytes(status + "Content-Length: 5\r\nContent-Length: 10\r\n\r\nhelloworld") << 1;
    }

    void readIsSentAgainOnlyAfterLeftovers()
    {
        QFETCH(PScriptedReply, before);
        QFETCH(PScriptedReply, answer);
        QFETCH(int, sent);
        PScriptedHttpServer server;
        server.route("GET", QStringLiteral("/before"), [before](const PRecordedRequest &) { return before; });
        int answered = 0;
        server.route("GET", QStringLiteral("/read"), [&answered, answer](const PRecordedRequest &) {
            return answered++ == 0 ? answer : PScriptedReply::json(200, "\"next\"");
        });
        PDeadlineHttpClient client(kDeadline);
        P_AWAIT(warm, client.send(requestOf("GET", server.url(QStringLiteral("/before")))));
        QCOMPARE(warm.body, QByteArray("\"before\""));

        const QUrl url = server.url(QStringLiteral("/read"));
        auto settled = PTestWait::settle(client.send(requestOf("GET", url)));
        QVERIFY2(settled.done, "the answer was waited for until the request's deadline");
        const QList<PRecordedRequest> reads = requestsTo(server, QStringLiteral("/read"));
        QCOMPARE(reads.size(), sent);
        QCOMPARE(reads.first().connectionId, requestsTo(server, QStringLiteral("/before")).first().connectionId);
        if (sent == 2) {
            QVERIFY2(settled.value, PTestWait::describe(settled.error).constData());
            QCOMPARE(settled.value->body, QByteArray("\"next\""));
            QVERIFY(reads.last().connectionId != reads.first().connectionId);
        } else {
            const QByteArray unlike = unlikeUnreadable(settled);
            QVERIFY2(unlike.isEmpty(), unlike.constData());
        }
    }

    // A read sent once more over a new connection that meets such bytes again fails: it is not sent
    // a third time.
    void readMeetingBytesTwiceFails()
    {
        PScriptedHttpServer server;
        PScriptedReply tooLong = PScriptedReply::json(200, "hello");
        tooLong.lateBytes = "junk";
        server.setDefaultReply(tooLong);
        server.route("GET", QStringLiteral("/fresh"), [](const PRecordedRequest &) {
            return PScriptedReply::rawBytes("junk\r\n\r\n");
        });
        PDeadlineHttpClient client(kDeadline);
        P_AWAIT(warm, client.send(requestOf("GET", server.url(QStringLiteral("/warm")))));
        QCOMPARE(warm.body, QByteArray("hello"));

        P_AWAIT_FAILURE(error, client.send(requestOf("GET", server.url(QStringLiteral("/fresh")))));
        const auto *failure = PErrors::as<PClientException>(error);
        QVERIFY2(failure, PTestWait::describe(error).constData());
        QVERIFY2(failure->message().startsWith(QStringLiteral("The response could not be read: ")),
                 qPrintable(failure->message()));
        QCOMPARE(requestsTo(server, QStringLiteral("/fresh")).size(), 2);
    }
};

P_TEST_MAIN(TestHttpExchange)
#include "test_http_exchange.moc"
