#include "support/test_main.h"
#include "tests/support/endless_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

// The server on a thread of its own whose answers never end: its head, then bytes while the client
// takes them, also while the client's thread is busy; or a whole answer, after which it closes.
class TestEndlessServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsOnWhileTheClientIsBusy()
    {
        const PEndlessServer server("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 999999999\r\n\r\n",
                                    64LL * 1024 * 1024);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("CONNECT parlivo-office.test:443 HTTP/1.1\r\nHost: parlivo-office.test:443\r\n\r\n");
        QVERIFY(socket.waitForBytesWritten(5000));
        // The test's own thread does nothing for a while: the server's thread fills the connection.
        QTRY_VERIFY(server.bytesSent() > 0);
        QByteArray received;
        QTRY_VERIFY((received += socket.readAll()).size() > 256 * 1024);
        QVERIFY(received.startsWith("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 999999999\r\n\r\nxxxx"));
    }

    void sendsAWholeAnswerAndCloses()
    {
        PEndlessServer server = PEndlessServer::whole("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        // The hook runs on the server's thread once the request is in, before any byte of the answer.
        QAtomicPointer<QThread> hookThread = nullptr;
        server.beforeAnswering([&hookThread] { hookThread.storeRelease(QThread::currentThread()); });
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray received;
        QTRY_VERIFY((received += socket.readAll()).endsWith("ok") && socket.state() != QAbstractSocket::ConnectedState);
        QCOMPARE(received, QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY(hookThread.loadAcquire() && hookThread.loadAcquire() != QThread::currentThread());
        QCOMPARE(server.url(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port())));
    }
};

P_TEST_GUILESS_MAIN(TestEndlessServer)
#include "test_endless_server.moc"
