// What clients can hold of the HTTP front by being cheap: connection slots, by keeping keep-alive connections
// open between rare requests, and memory, by sending large bodies over many connections. Idle connections are
// closed after the idle time and make room for new clients at once when every slot is taken; request bodies
// share one budget, and a body that does not fit into what is left is refused with 503 until it frees.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

class TestHttpLimits : public QObject
{
    Q_OBJECT

private:
    // Eight slots whose idle connections stay open (a minute) unless a new client needs the room.
    PDevServerLauncher m_slots{[] {
        PDevServerLauncher::Options options;
        options.extraArguments = {QStringLiteral("--max-connections"), QStringLiteral("8"), QStringLiteral("--idle-timeout"),
                                  QStringLiteral("60")};
        return options;
    }()};
    // Idle connections are closed after 0.2 s; a request may still take the usual 30 s to arrive.
    PDevServerLauncher m_quick{[] {
        PDevServerLauncher::Options options;
        options.extraArguments = {QStringLiteral("--idle-timeout"), QStringLiteral("0.2")};
        return options;
    }()};

    // The server's request budget (64 MiB) holds six bodies of the largest size (10 MiB), not seven.
    static constexpr qint64 largestBody = 10 * 1024 * 1024;
    static constexpr int largestBodiesInBudget = 6;

    static QByteArray head(const PDevServerLauncher& server, const QByteArray& requestLine, const QByteArray& headers = {})
    {
        return requestLine + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.url().port()) + "\r\napikey: "
            + server.anonKey().toLatin1() + "\r\n" + headers + "\r\n";
    }

    static std::unique_ptr<QTcpSocket> connectTo(const PDevServerLauncher& server)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(server.url().host(), quint16(server.url().port()));
        socket->waitForConnected(10000);
        return socket;
    }

    // Reads until the bytes hold `enough` (or the connection ends, or 10 s pass).
    static QByteArray readUntil(QTcpSocket& socket, const QByteArray& enough)
    {
        QByteArray received = socket.readAll();
        QElapsedTimer timer;
        timer.start();
        while (!received.contains(enough) && timer.elapsed() < 10000 && socket.state() == QAbstractSocket::ConnectedState) {
            if (socket.waitForReadyRead(100))
                received += socket.readAll();
        }
        return received + socket.readAll();
    }

    // One health check on a keep-alive connection; true when it is answered 200 (a small JSON body that ends in '}').
    static bool askHealth(const PDevServerLauncher& server, QTcpSocket& socket)
    {
        socket.write(head(server, "GET /auth/v1/health"));
        const QByteArray answer = readUntil(socket, "}");
        return answer.startsWith("HTTP/1.1 200") && !answer.contains("Connection: close");
    }

    // A request announcing a body of the largest size that waits for the server's go-ahead before sending it.
    static QByteArray largeBodyHead(const PDevServerLauncher& server)
    {
        return head(server, "POST /rest/v1/rpc/nothing",
                    "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(largestBody) + "\r\nExpect: 100-continue\r\n");
    }

    // A new connection that announces a body of the largest size; true when the server asks for the body.
    static bool largeBodyWelcome(const PDevServerLauncher& server, std::unique_ptr<QTcpSocket>* socket)
    {
        *socket = connectTo(server);
        (*socket)->write(largeBodyHead(server));
        return readUntil(**socket, "\r\n\r\n").startsWith("HTTP/1.1 100");
    }

    static void writeAll(QTcpSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        QElapsedTimer timer;
        timer.start();
        while (socket.bytesToWrite() > 0 && timer.elapsed() < 30000)
            socket.waitForBytesWritten(100);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_slots.start(), qPrintable(m_slots.errorString()));
        QVERIFY2(m_quick.start(), qPrintable(m_quick.errorString()));
    }

    // Clients that ask now and then on keep-alive connections hold every slot only until a new client comes: it
    // gets the slot of the connection idle the longest, and the others keep theirs.
    void theLongestIdleConnectionMakesRoom()
    {
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 8; ++i) {
            idle.push_back(connectTo(m_slots));
            QVERIFY(askHealth(m_slots, *idle.back()));
        }
        QCOMPARE(m_slots.rest("GET", "/rest/v1/app_versions?select=version").status, 200);
        QVERIFY(idle.front()->state() == QAbstractSocket::UnconnectedState || idle.front()->waitForDisconnected(10000));
        QCOMPARE(idle.front()->readAll(), QByteArray());
        for (std::size_t i = 1; i < idle.size(); ++i)
            QVERIFY2(askHealth(m_slots, *idle[i]), qPrintable(QStringLiteral("connection %1").arg(i)));
    }

    // A connection in the middle of a request is not idle: when every slot holds one, a new client gets 503, and
    // the requests under way complete.
    void connectionsWithARequestUnderWayKeepTheirSlots()
    {
        std::vector<std::unique_ptr<QTcpSocket>> busy;
        for (int i = 0; i < 8; ++i) {
            busy.push_back(connectTo(m_slots));
            // First the head's first line only, then the rest once the slots are full.
            busy.back()->write("GET /auth/v1/health HTTP/1.1\r\n");
            QVERIFY(busy.back()->waitForBytesWritten(10000));
        }
        QByteArray refused;
        // The server takes the partial heads in while the new client waits for its answer.
        QTRY_VERIFY_WITH_TIMEOUT((refused = m_slots.rawRequest(head(m_slots, "GET /auth/v1/health"))).startsWith("HTTP/1.1 503"), 10000);
        const QByteArray rest = head(m_slots, "GET /auth/v1/health").mid(QByteArray("GET /auth/v1/health HTTP/1.1\r\n").size());
        for (const auto& socket : busy) {
            socket->write(rest);
            const QByteArray answer = readUntil(*socket, "}");
            QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(40).constData());
        }
    }

    // Keep-alive connections are closed once they have waited the idle time for their next request, however long
    // the server gives a request that has begun to arrive.
    void idleConnectionsAreClosed()
    {
        const std::unique_ptr<QTcpSocket> asked = connectTo(m_quick);
        QVERIFY(askHealth(m_quick, *asked));
        const std::unique_ptr<QTcpSocket> silent = connectTo(m_quick);
        // Connected (a connection that never was would pass the check below as closed).
        QCOMPARE(silent->state(), QAbstractSocket::ConnectedState);
        for (QTcpSocket* socket : {asked.get(), silent.get()}) {
            QVERIFY(socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(10000));
            QCOMPARE(socket->readAll(), QByteArray());
        }

        const std::unique_ptr<QTcpSocket> slow = connectTo(m_quick);
        const QByteArray request = head(m_quick, "GET /auth/v1/health");
        slow->write(request.left(10));
        QVERIFY(slow->waitForBytesWritten(10000));
        // Five times the idle time with a request begun: the connection must stay open meanwhile.
        QTest::qWait(1000);
        QCOMPARE(slow->state(), QAbstractSocket::ConnectedState);
        slow->write(request.mid(10));
        const QByteArray answer = readUntil(*slow, "}");
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(40).constData());
    }

    // Large bodies over many connections take no more than the budget: the one that does not fit is refused at
    // once (small requests still pass), and it is accepted as soon as a body in the budget is gone.
    void requestBodiesShareOneBudget()
    {
        std::vector<std::unique_ptr<QTcpSocket>> holders;
        for (int i = 0; i < largestBodiesInBudget; ++i) {
            holders.push_back(connectTo(m_slots));
            holders.back()->write(largeBodyHead(m_slots));
            const QByteArray goAhead = readUntil(*holders.back(), "\r\n\r\n");
            QVERIFY2(goAhead.startsWith("HTTP/1.1 100"), qPrintable(QStringLiteral("body %1: %2").arg(i).arg(QString::fromLatin1(goAhead.left(40)))));
            // A part of the body; the rest does not come.
            holders.back()->write(QByteArray(64 * 1024, ' '));
        }

        const std::unique_ptr<QTcpSocket> refused = connectTo(m_slots);
        refused->write(largeBodyHead(m_slots));
        const QByteArray answer = readUntil(*refused, "}");
        QVERIFY2(answer.startsWith("HTTP/1.1 503"), answer.left(40).constData());
        QVERIFY(answer.contains("Connection: close"));
        QVERIFY(refused->state() == QAbstractSocket::UnconnectedState || refused->waitForDisconnected(10000));

        const auto signIn = m_slots.auth("POST", "/token?grant_type=password",
                                         {{"email", PDevServerLauncher::uniqueEmail()}, {"password", "wrong-password"}});
        QCOMPARE(signIn.status, 400);

        // One body in the budget goes with its connection; then a body of the largest size is read and answered.
        holders.front()->abort();
        std::unique_ptr<QTcpSocket> accepted;
        QTRY_VERIFY_WITH_TIMEOUT(largeBodyWelcome(m_slots, &accepted), 10000);
        writeAll(*accepted, "{\"p\":\"" + QByteArray(largestBody - 8, 'x') + "\"}");
        const QByteArray answered = readUntil(*accepted, "}");
        QVERIFY2(answered.startsWith("HTTP/1.1 4"), answered.left(40).constData());
        // Once answered, the body has given its share back (the connection stays open): the next one fits too.
        QCOMPARE(accepted->state(), QAbstractSocket::ConnectedState);
        std::unique_ptr<QTcpSocket> next;
        QTRY_VERIFY_WITH_TIMEOUT(largeBodyWelcome(m_slots, &next), 10000);
    }
};

P_TEST_GUILESS_MAIN(TestHttpLimits)
#include "test_http_limits.moc"
