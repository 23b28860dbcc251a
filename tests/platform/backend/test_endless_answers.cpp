#include "platform/backend/backend_client.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_network.h"
#include "platform/backend/http_proxy_gate.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/endless_server.h"
#include "tests/support/event_loop_stalls.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_backend_client.h"
#include "tests/support/test_proxies.h"
#include "tests/support/test_wait.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

// Answers whose body never ends, on every kind of request the backend client and the bounded client
// make: each fails with PHttpResponseTooLargeException as soon as what came passes its cap, whatever
// the status (the network stack of Qt held 401 and 407 bodies whole, out of sight, and an endless
// one grew the process by gigabytes until the time-out), and the connection is dropped then.
class TestEndlessAnswers : public QObject
{
    Q_OBJECT

private:
    // The backend's REST and auth answers may be this large here; functions and images have the
    // bounded client's caps.
    static constexpr qint64 kBackendCap = 1024 * 1024;
    // Long enough that only a client that never stops reading meets it.
    static constexpr std::chrono::milliseconds kTimeout = 8s;

    std::unique_ptr<PScriptedHttpServer> m_server;
    std::unique_ptr<PBackendClient> m_client;
    std::shared_ptr<PBoundedHttpClient> m_bounded;

    // Sends the request of the row's kind.
    QCoro::Task<PHttpResponse> send(const QString &kind)
    {
        if (kind == QLatin1String("rest")) {
            auto rows = m_client->from("restaurants").select().list();
            co_await std::move(rows);
        } else if (kind == QLatin1String("rpc")) {
            auto value = m_client->rpc("dashboard_numbers", QJsonObject{{"days", 7}}).value();
            co_await std::move(value);
        } else if (kind == QLatin1String("function")) {
            auto call = m_client->functions().invoke("fn", QJsonObject{{"a", 1}});
            co_return co_await std::move(call);
        } else if (kind == QLatin1String("function over the bounded client")) {
            PFunctionsClient::Request request;
            request.body = QJsonObject{{"restaurantId", "r1"}};
            request.options.timeout = kTimeout;
            const PFunctionsClient functions = m_client->functionsOver(m_bounded);
            auto call = functions.invoke("dashboard-issue-theme", request);
            co_return co_await std::move(call);
        } else if (kind == QLatin1String("auth")) {
            auto signIn = m_client->auth().signInWithPassword("ana@example.com", "secret");
            co_await std::move(signIn);
        } else if (kind == QLatin1String("storage")) {
            auto image = m_bounded->get(m_client->publicStorageUrl("logos", "r1/logo.png"));
            co_return co_await std::move(image);
        }
        co_return PHttpResponse{};
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<PScriptedHttpServer>();
        m_client = std::make_unique<PBackendClient>(
            testBackendClientOptions(m_server->url(), std::make_shared<PDeadlineHttpClient>(kTimeout, nullptr, kBackendCap)));
        PBoundedHttpClient::Defaults defaults;
        defaults.imageTimeout = kTimeout;
        defaults.imageRetryPolicy.attemptTimeout = kTimeout;
        m_bounded = std::make_shared<PBoundedHttpClient>(defaults);
    }

    void cleanup()
    {
        m_bounded.reset();
        m_client.reset();
        m_server.reset();
    }

    void endlessBodyFailsAtItsCap_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("cap");
        const PBoundedHttpClient::Defaults bounded;
        const QList<std::pair<QString, qint64>> kinds{
            {QStringLiteral("rest"), kBackendCap},
            {QStringLiteral("rpc"), kBackendCap},
            {QStringLiteral("function"), kBackendCap},
            {QStringLiteral("function over the bounded client"), bounded.maxResponseBytes},
            {QStringLiteral("auth"), kBackendCap},
            {QStringLiteral("storage"), bounded.imageMaxResponseBytes},
        };
        for (const auto &[kind, cap] : kinds) {
            for (const int status : {200, 401, 407, 500}) {
                for (const bool chunked : {false, true}) {
                    const QString name = QStringLiteral("%1, %2, %3").arg(kind).arg(status).arg(chunked ? "chunked" : "until closed");
                    QTest::newRow(qPrintable(name)) << kind << status << chunked << cap;
                }
            }
        }
    }

    void endlessBodyFailsAtItsCap()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(bool, chunked);
        QFETCH(qint64, cap);
        const QByteArray type = kind == QLatin1String("storage") ? "image/png" : "application/json";
        m_server->setDefaultReply(PScriptedReply::endlessBody(status, type, chunked));

        P_AWAIT_FAILURE(error, send(kind));
        const auto *tooLarge = PErrors::as<PHttpResponseTooLargeException>(error);
        QVERIFY2(tooLarge, PTestWait::describe(error).constData());
        QCOMPARE(tooLarge->maxBytes(), cap);
        // The client stopped reading at its cap: the server could write no further ahead of it than
        // the connection's buffers hold, and the connection is closed.
        QVERIFY2(m_server->endlessBytesSent() < cap + 32 * 1024 * 1024, qPrintable(QString::number(m_server->endlessBytesSent())));
        QVERIFY(m_server->waitForOpenConnections(0));
        QCOMPARE(m_server->requestCount(), 1); // a failed answer is not asked again
    }

    // A small compressed body that decodes to far more than the cap: the cap counts what it decodes
    // to, and decoding stops as soon as that passes it.
    void compressedBodyFailsAtItsCapDecoded_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("deflate") << QByteArray("deflate");
        QTest::newRow("gzip") << QByteArray("gzip");
    }

    void compressedBodyFailsAtItsCapDecoded()
    {
        QFETCH(QByteArray, encoding);
        const QByteArray zeros(64 * 1024 * 1024, '0');
        QByteArray body = qCompress(zeros, 9).mid(4); // a zlib stream
        if (encoding == "gzip") {
            // The same deflate data in the gzip wrapper; its trailer (CRC-32 and length) is never
            // reached, so zeros stand for it.
            body = QByteArray::fromHex("1f8b0800000000000003") + body.mid(2, body.size() - 6) + QByteArray(8, '\0');
        }
        QVERIFY(body.size() < kBackendCap);
        m_server->setDefaultReply(PScriptedReply::json(200, body, {{"Content-Encoding", encoding}}));
        P_AWAIT_FAILURE(error, send(QStringLiteral("rest")));
        const auto *tooLarge = PErrors::as<PHttpResponseTooLargeException>(error);
        QVERIFY2(tooLarge, PTestWait::describe(error).constData());
        QCOMPARE(tooLarge->maxBytes(), kBackendCap);
    }

    // A head that never ends is refused once it passes what any head needs.
    void endlessHeadIsRefused()
    {
        PScriptedReply reply = PScriptedReply::json(200, "[]", {{"X-Padding", QByteArray(2 * 1024 * 1024, 'p')}});
        m_server->setDefaultReply(reply);
        P_AWAIT_FAILURE(error, send(QStringLiteral("rest")));
        const auto *failure = PErrors::as<PClientException>(error);
        QVERIFY2(failure, PTestWait::describe(error).constData());
        QVERIFY2(failure->message().startsWith(QStringLiteral("The response could not be read: ")), qPrintable(failure->message()));
        QVERIFY(!failure->isSocketException());
    }

    // Informational heads that never give way to the answer: together they are a head, refused once
    // they pass what any head needs, not read on until the time-out.
    void endlessInformationalHeadsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("interim");
        QTest::newRow("100 Continue") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n");
        QTest::newRow("103 Early Hints") << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n");
    }

    void endlessInformationalHeadsAreRefused()
    {
        QFETCH(QByteArray, interim);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [&server, interim] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QIODevice::readyRead, socket, [socket, interim] {
                    socket->readAll();
                    // 2 MiB of interim heads, then the connection stays open without an answer.
                    socket->write(interim.repeated(2 * 1024 * 1024 / interim.size()));
                });
            }
        });
        m_client = std::make_unique<PBackendClient>(
            testBackendClientOptions(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())),
                                     std::make_shared<PDeadlineHttpClient>(kTimeout, nullptr, kBackendCap)));
        P_AWAIT_FAILURE(error, send(QStringLiteral("rest")));
        const auto *failure = PErrors::as<PClientException>(error);
        QVERIFY2(failure, PTestWait::describe(error).constData());
        QVERIFY2(failure->message().startsWith(QStringLiteral("The response could not be read: ")), qPrintable(failure->message()));
        QVERIFY(!failure->isSocketException());
    }

    // A proxy whose 407 never ends, sending from a thread of its own as a remote proxy does. libcurl
    // reads a proxy's answer to CONNECT byte by byte inside one call until it ends: the window would
    // freeze, and no deadline could fire. The thread is held no longer than a moment, and the
    // request ends as one whose answer could not be read, long before its deadline (no credentials
    // were refused: they were never sent). A proxied request (plain http) fails at its head, whose
    // length passes the cap.
    void endless407OfAProxyHoldsNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("failure");
        QTest::newRow("tunnel") << QStringLiteral("https://parlivo-office.test/rest/v1/tables")
                                << QStringLiteral("ClientException");
        QTest::newRow("proxied request") << QStringLiteral("http://parlivo-office.test/rest/v1/tables")
                                         << QStringLiteral("PHttpResponseTooLargeException");
    }

    void endless407OfAProxyHoldsNothing()
    {
        QFETCH(QString, url);
        QFETCH(QString, failure);
        const PEndlessServer proxy("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"office\"\r\n"
                                   "Content-Length: 1000000000000\r\n\r\n",
                                   PScriptedReply::kEndlessBytes);
        PHttpNetwork network(PTestProxies::desktop(proxy.port(), QStringLiteral("ana"), QStringLiteral("secret")));
        constexpr auto deadline = 1500ms;
        PDeadlineHttpClient client(deadline, &network);
        PHttpRequest request;
        request.url = QUrl(url);

        // The longest the event loop stood still while the request ran.
        QElapsedTimer clock;
        clock.start();
        std::optional<PEventLoopStalls> stalls(std::in_place);
        const auto settled = PTestWait::settle(client.send(request), deadline + 5s);
        const qint64 longestStall = stalls->longestMs();
        stalls.reset();
        const qint64 took = clock.elapsed();
        QVERIFY2(settled.done && settled.error, PTestWait::describe(settled.error).constData());
        QCOMPARE(PTestWait::typeNameOf(settled.error), failure);
        QVERIFY2(took < deadline.count(), qPrintable(QStringLiteral("failed after %1 ms").arg(took)));
        QVERIFY2(longestStall < 100, qPrintable(QStringLiteral("the event loop stalled for %1 ms").arg(longestStall)));
    }

    // A proxy's 407 to CONNECT whose body ends is its refusal, whatever the call that reads it did
    // before: the time such a body may hold the thread counts from where that body began. The
    // network's clock stands in for a call that had been busy for 80 ms by the time the proxy's
    // head was read (a loaded machine): once the proxy has the CONNECT, it waits while the test's
    // thread, outside any call into libcurl, arms the clock; then it answers. Every reading after
    // the one that starts the next call is 80 ms later.
    void endedConnectBodyAfterABusyStartIsARefusal()
    {
        PHttpProxyGate::ownerAsksAgain();
        PEndlessServer proxy = PEndlessServer::whole(
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"office\"\r\n"
            "Content-Length: 42\r\n\r\n<html>Proxy authentication required</html>");
        bool armed = false;
        int readings = 0;
        QObject onThisThread;
        QSemaphore answer;
        proxy.beforeAnswering([&] {
            QMetaObject::invokeMethod(
                &onThisThread,
                [&] {
                    armed = true;
                    answer.release();
                },
                Qt::QueuedConnection);
            answer.acquire();
        });
        PHttpNetwork::Settings settings = PTestProxies::desktop(proxy.port());
        settings.clock = [&armed, &readings] {
            const auto now = std::chrono::steady_clock::now();
            if (armed && readings++ >= 1)
                return now + 80ms;
            return now;
        };
        PHttpNetwork network(settings);
        PDeadlineHttpClient client(5s, &network);
        PHttpRequest request;
        request.url = QUrl(QStringLiteral("https://parlivo-office.test/rest/v1/tables"));
        P_AWAIT_FAILURE(error, client.send(request));
        QVERIFY2(PErrors::as<PHttpProxyRefusedException>(error), PTestWait::describe(error).constData());
        QVERIFY(readings >= 3); // the call's start, the body's, and the body's progress
    }
};

P_TEST_GUILESS_MAIN(TestEndlessAnswers)
#include "test_endless_answers.moc"
