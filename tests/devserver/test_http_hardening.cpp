// The HTTP front under hostile input: deeply nested filters, bytes pipelined behind a running request, requests
// trickled in byte by byte, connections that send nothing or take none of their answers, answers piling up
// behind a client that does not read, too many connections, conflicting lengths, a missing Host, NUL bytes and
// ranges that do not fit a number. Each answer is an error, and the server (with its PostgreSQL) stays up.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

namespace {

// or=(or(or(…key.eq.x…))) with `depth` groups.
QByteArray nestedFilter(int depth)
{
    return "or=(" + QByteArray("or(").repeated(depth - 1) + "key.eq.x" + QByteArray(")").repeated(depth);
}

// The resident memory of a process (VmRSS), 0 when unknown.
qint64 residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

}

class TestHttpHardening : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server{[] {
        PDevServerLauncher::Options options;
        options.testHooks = true;
        options.extraArguments = {QStringLiteral("--request-timeout"), QStringLiteral("1"), QStringLiteral("--max-connections"),
                                  QStringLiteral("6")};
        return options;
    }()};
    QString m_token;

    QByteArray host() const { return "Host: 127.0.0.1:" + QByteArray::number(m_server.url().port()) + "\r\n"; }

    void verifyServerStillServes() const
    {
        QVERIFY(m_server.isRunning());
        QVERIFY(processAlive(m_server.postgresPid()));
        QCOMPARE(m_server.rest("GET", "/rest/v1/app_versions?select=version").status, 200);
    }

    std::unique_ptr<QTcpSocket> connectSocket() const
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(m_server.url().host(), quint16(m_server.url().port()));
        socket->waitForConnected(10000);
        return socket;
    }

    // Reads what the server sends within the time, until it closes the connection.
    static QByteArray readFor(QTcpSocket& socket, int milliseconds)
    {
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds && socket.state() == QAbstractSocket::ConnectedState) {
            if (socket.waitForReadyRead(50))
                answer += socket.readAll();
        }
        return answer + socket.readAll();
    }

    // A restaurant of a new owner with 1 000 feedback rows of 2 000 characters each, and the request that reads
    // them all (about 2 MB of answer), ready to be pipelined.
    static QByteArray largeAnswerRequest(const PDevServerLauncher& server)
    {
        const QJsonObject owner = server.createOwner(PDevServerLauncher::uniqueEmail(QStringLiteral("large")));
        const QString token = owner.value("access_token").toString();
        const QString restaurant = server.rest("POST", "/rest/v1/restaurants?select=id",
                                               QJsonDocument(QJsonObject{{"owner_id", owner.value("user").toObject().value("id")},
                                                                         {"name", "Large"}}).toJson(),
                                               token, {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                                       .object().value("id").toString();
        QJsonArray rows;
        for (int i = 0; i < 1000; ++i)
            rows.append(QJsonObject{{"restaurant_id", restaurant}, {"rating", 1 + i % 5}, {"comment", QString(2000, QChar('a' + i % 26))}});
        if (server.insertFeedback(rows).status != 201)
            return {};
        return "GET /rest/v1/feedbacks?select=comment&restaurant_id=eq." + restaurant.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:"
            + QByteArray::number(server.url().port()) + "\r\napikey: " + server.anonKey().toLatin1() + "\r\nAuthorization: Bearer "
            + token.toLatin1() + "\r\n\r\n";
    }

    // A socket that takes at most 4 KiB of what the server sends and then nothing more.
    static std::unique_ptr<QTcpSocket> nonReadingSocket(const PDevServerLauncher& server)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setReadBufferSize(4096);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        socket->connectToHost(server.url().host(), quint16(server.url().port()));
        socket->waitForConnected(10000);
        return socket;
    }

    static void writeAll(QTcpSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        QElapsedTimer timer;
        timer.start();
        while (socket.bytesToWrite() > 0 && timer.elapsed() < 10000)
            socket.waitForBytesWritten(100);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_token = m_server.createOwner(PDevServerLauncher::uniqueEmail()).value("access_token").toString();
        QVERIFY(!m_token.isEmpty());
    }

    // Sockets that never send a request (or send nothing after their last one) are closed once the request time
    // (one second here) is up, so they cannot hold every slot.
    void silentConnectionsAreClosed()
    {
        const QByteArray get = "GET /rest/v1/app_versions?select=version HTTP/1.1\r\n" + host() + "apikey: " + m_server.anonKey().toLatin1()
            + "\r\n\r\n";
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 5; ++i)
            silent.push_back(connectSocket());
        // One of them asks once and then keeps the connection open without a word.
        silent.push_back(connectSocket());
        silent.back()->write(get);
        QByteArray first;
        QElapsedTimer timer;
        timer.start();
        while (!first.contains("[") && timer.elapsed() < 10000) {
            if (silent.back()->waitForReadyRead(100))
                first += silent.back()->readAll();
        }
        QVERIFY2(first.startsWith("HTTP/1.1 200"), first.left(40).constData());
        for (const auto& socket : silent) {
            QVERIFY(socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(5000));
            QCOMPARE(socket->readAll(), QByteArray());
        }
        QCOMPARE(m_server.rest("GET", "/rest/v1/app_versions?select=version").status, 200);
    }

    // Clients that pipeline requests and take none of the answers hold their slots only until the request time
    // is up; the server stops working for them long before it has answered everything.
    void connectionsThatDoNotReadTheirAnswersAreDropped()
    {
        const QByteArray request = largeAnswerRequest(m_server);
        QVERIFY(!request.isEmpty());
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int i = 0; i < 6; ++i) {
            readers.push_back(nonReadingSocket(m_server));
            writeAll(*readers.back(), request.repeated(100));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_server.rest("GET", "/rest/v1/app_versions?select=version").status, 200, 15000);
        // Past the request time-out (1 s here) with nothing taken: a reader that started sooner would be a client
        // that reads, and would rightly get every answer.
        QTest::qWait(3000); // a fixed wait past the request time-out, in which nobody reads

        // What one of them gets when it reads at last: a part of the first answers, then the end of the connection.
        QTcpSocket& reader = *readers.front();
        reader.setReadBufferSize(0);
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        while (reader.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 15000) {
            if (reader.waitForReadyRead(100))
                received += reader.readAll();
        }
        received += reader.readAll();
        QCOMPARE(reader.state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(received.count("HTTP/1.1 200") < 10, QByteArray::number(received.count("HTTP/1.1 200")).constData());
        verifyServerStillServes();
    }

    // Answers that nobody reads are not buffered without bound: while answers wait to be sent, the server reads
    // no further request of that connection.
    void unreadAnswersDoNotPileUp()
    {
        PDevServerLauncher patient{[] {
            PDevServerLauncher::Options options;
            options.testHooks = true;
            return options;
        }()};
        QVERIFY2(patient.start(), qPrintable(patient.errorString()));
        const QByteArray request = largeAnswerRequest(patient);
        QVERIFY(!request.isEmpty());
        const qint64 before = residentKilobytes(patient.serverPid());
        QVERIFY(before > 0);
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int i = 0; i < 4; ++i) {
            readers.push_back(nonReadingSocket(patient));
            writeAll(*readers.back(), request.repeated(200));
        }
        // Given the time to answer a few hundred of the 800 requests (2 MB each), if it would.
        QTest::qWait(3000); // a fixed wait: the memory does not grow in it
        const qint64 grown = residentKilobytes(patient.serverPid()) - before;
        QVERIFY2(grown < 100 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(grown)));
        readers.clear();
        QCOMPARE(patient.rest("GET", "/rest/v1/app_versions?select=version").status, 200);
    }

    void nestedFiltersAreLimited_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("status");
        QTest::newRow("32 levels") << 32 << 200;
        QTest::newRow("33 levels") << 33 << 400;
        QTest::newRow("2 000 levels") << 2000 << 400;
        QTest::newRow("3 000 levels") << 3000 << 400;
    }

    void nestedFiltersAreLimited()
    {
        QFETCH(int, depth);
        QFETCH(int, status);
        const QByteArray target = "/rest/v1/app_urls?select=key&" + nestedFilter(depth);
        for (const QByteArray& prefix : {QByteArray(), QByteArray("not.")}) {
            const auto reply = m_server.rest("GET", QByteArray(target).replace("&or=", "&" + prefix + "or="), {});
            QCOMPARE(reply.status, status);
            if (status == 400) {
                QCOMPARE(reply.object().value("code").toString(), QStringLiteral("PGRST100"));
                QVERIFY(reply.body.size() < 2000);
            }
        }
        verifyServerStillServes();
    }

    void connectionsBeyondTheLimitAreRefused()
    {
        // Six connections each wait for a slow answer (held back on a timer, so no worker waits).
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(m_server.scriptFunction(QStringLiteral("summary-generate-weekly-trigger"), {{"delayMs", 20000}}).status, 201);
            idle.push_back(connectSocket());
            idle.back()->write("POST /functions/v1/summary-generate-weekly-trigger HTTP/1.1\r\n" + host() + "apikey: "
                               + m_server.anonKey().toLatin1() + "\r\nAuthorization: Bearer " + m_token.toLatin1()
                               + "\r\nContent-Length: 2\r\n\r\n{}");
            QVERIFY(idle.back()->waitForBytesWritten(10000));
        }
        // Once the server holds the six, the next connection is refused.
        const QByteArray request = "GET /rest/v1/app_versions?select=version HTTP/1.1\r\n" + host() + "apikey: "
                                   + m_server.anonKey().toLatin1() + "\r\n\r\n";
        QByteArray answer;
        QTRY_VERIFY2_WITH_TIMEOUT((answer = m_server.rawRequest(request)).startsWith("HTTP/1.1 503"),
                                  answer.left(40).constData(), 10000);
        // A connection that closes makes room again.
        idle.pop_back();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.rest("GET", "/rest/v1/app_versions?select=version").status, 200, 10000);
        idle.clear();
        QTRY_VERIFY_WITH_TIMEOUT(m_server.rest("GET", "/rest/v1/app_versions?select=version").status == 200
                                     && m_server.rest("GET", "/rest/v1/app_urls?select=key").status == 200, 10000);
    }

    void bytesPipelinedBehindARunningRequestWaitInTheSocket()
    {
        QCOMPARE(m_server.scriptFunction(QStringLiteral("dashboard-issue-theme"), {{"delayMs", 10000}, {"status", 500}}).status, 201);
        const std::unique_ptr<QTcpSocket> socket = connectSocket();
        socket->write("POST /functions/v1/dashboard-issue-theme HTTP/1.1\r\n" + host() + "apikey: " + m_server.anonKey().toLatin1()
                      + "\r\nAuthorization: Bearer " + m_token.toLatin1() + "\r\nContent-Length: 2\r\n\r\n{}");
        QVERIFY(socket->waitForBytesWritten(10000));
        const qint64 before = residentKilobytes(m_server.serverPid());
        QVERIFY(before > 0);
        // 50 MB more on the same connection while the answer is held back.
        constexpr qint64 flood = 50 * 1024 * 1024;
        socket->write(QByteArray(flood, 'x'));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 4000 && socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(100);
        // The server holds at most one request's head and body (about 10 MB); the rest waits in the system's
        // socket buffers and with the client. (Until the held answer is written, the server does not read this
        // connection, so it also notices the abort below only then.)
        const qint64 grown = residentKilobytes(m_server.serverPid()) - before;
        QVERIFY2(grown < 35 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(grown)));
        socket->abort();
        verifyServerStillServes();
    }

    void requestsTrickledInTimeOut_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("head") << QByteArray("GET /rest/v1/app_urls?select=key HTTP/1.1\r\n");
        QTest::newRow("body") << QByteArray("POST /rest/v1/rpc/x HTTP/1.1\r\nContent-Length: 1000\r\n\r\n{");
    }

    void requestsTrickledInTimeOut()
    {
        QFETCH(QByteArray, start);
        const std::unique_ptr<QTcpSocket> socket = connectSocket();
        socket->write(QByteArray(start).replace("HTTP/1.1\r\n", "HTTP/1.1\r\n" + host()));
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        // One byte every 200 ms: the connection never idles, but the request is due after one second.
        while (timer.elapsed() < 8000 && socket->state() == QAbstractSocket::ConnectedState && answer.isEmpty()) {
            socket->write("x");
            socket->waitForBytesWritten(100);
            answer += readFor(*socket, 200);
        }
        QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.left(40).constData());
        QVERIFY(timer.elapsed() < 6000);
        verifyServerStillServes();
    }

    void malformedFramingIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        const QByteArray key = "apikey: " + m_server.anonKey().toLatin1() + "\r\n";
        const QByteArray h = "Host: 127.0.0.1\r\n";
        const QByteArray smuggled = "GET /rest/v1/app_versions?select=version HTTP/1.1\r\n" + h + key + "\r\n";
        QTest::newRow("conflicting lengths") << "POST /rest/v1/rpc/nothing HTTP/1.1\r\n" + h + key + "Content-Length: 0\r\nContent-Length: "
                + QByteArray::number(smuggled.size()) + "\r\n\r\n" + smuggled << 400;
        QTest::newRow("length list") << "POST /rest/v1/rpc/nothing HTTP/1.1\r\n" + h + key + "Content-Length: 2, 3\r\n\r\n{}" << 400;
        QTest::newRow("signed length") << "POST /rest/v1/rpc/nothing HTTP/1.1\r\n" + h + key + "Content-Length: -0\r\n\r\n" << 400;
        QTest::newRow("huge length") << "POST /rest/v1/rpc/nothing HTTP/1.1\r\n" + h + key + "Content-Length: 99999999999999999999\r\n\r\n" << 400;
        QTest::newRow("no Host") << "GET /rest/v1/app_versions?select=version HTTP/1.1\r\n" + key + "\r\n" << 400;
        QTest::newRow("two Hosts") << "GET /rest/v1/app_versions?select=version HTTP/1.1\r\n" + h + h + key + "\r\n" << 400;
        QTest::newRow("NUL in a header") << "GET /rest/v1/app_versions?select=version HTTP/1.1\r\n" + h + key + "X-Note: a" + QByteArray(1, '\0')
                + "b\r\n\r\n" << 400;
        QTest::newRow("NUL in a filter") << "GET /rest/v1/app_versions?select=version&version=eq.1.0%00junk HTTP/1.1\r\n" + h + key + "\r\n" << 400;
        QTest::newRow("NUL in a list") << "GET /rest/v1/app_versions?select=version&version=in.(1.0%00x) HTTP/1.1\r\n" + h + key + "\r\n" << 400;
        QTest::newRow("huge range") << "GET /rest/v1/app_versions?select=version HTTP/1.1\r\n" + h + key + "Range: 0-99999999999999999999\r\n\r\n" << 400;
        QTest::newRow("largest range") << "GET /rest/v1/app_versions?select=version HTTP/1.1\r\n" + h + key + "Range: 0-9223372036854775807\r\n\r\n" << 400;
        QTest::newRow("huge offset") << "GET /rest/v1/app_versions?select=version HTTP/1.1\r\n" + h + key + "Range: 99999999999999999999-\r\n\r\n" << 400;
        QTest::newRow("HTTP/1.0 needs no Host") << "GET /rest/v1/app_versions?select=version HTTP/1.0\r\n" + key + "\r\n" << 200;
        QTest::newRow("equal lengths") << "POST /rest/v1/rpc/nothing HTTP/1.1\r\n" + h + key + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" << 404;
    }

    void malformedFramingIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const QByteArray answer = m_server.rawRequest(bytes);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(60).constData());
        // One answer only: nothing behind the refused request ran as a request of its own.
        QCOMPARE(answer.count("HTTP/1.1 "), 1);
        verifyServerStillServes();
    }
};

P_TEST_GUILESS_MAIN(TestHttpHardening)
#include "test_http_hardening.moc"
