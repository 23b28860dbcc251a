// The server as a whole: the demo acceptance path, its console output and key files, public storage, answers
// to malformed HTTP, and 503 while PostgreSQL is down.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

class TestDevServer : public QObject
{
    Q_OBJECT

private:
    // Started with the same options as the demo-data tests, so the demo owner and that owner's
    // restaurants exist.
    PDevServerLauncher m_server{PDevServerLauncher::Options{true, false, {}}};

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void demoOwnerSeesTheirRestaurantsAndASecondOwnerNone()
    {
        const auto signIn = m_server.auth("POST", "/token?grant_type=password", {{"email", "demo@parlivo.test"}, {"password", "parlivo-demo"}});
        QCOMPARE(signIn.status, 200);
        const QString demoToken = signIn.object().value("access_token").toString();
        // Ordering by created_at, with nulls last, makes "first" the same restaurant on every run.
        const auto restaurants = m_server.rest("GET", "/rest/v1/restaurants?select=*&order=created_at.asc.nullslast", {}, demoToken);
        QCOMPARE(restaurants.status, 200);
        QCOMPARE(restaurants.array().size(), 2);
        const QByteArray firstId = restaurants.array().at(0).toObject().value("id").toString().toUtf8();
        const auto tables = m_server.rest("GET", "/rest/v1/restaurant_tables?select=*&restaurant_id=eq." + firstId, {}, demoToken);
        QVERIFY(tables.array().size() >= 6);

        // A second owner goes through the full sign-up: the confirmation mail is read from the
        // server's outbox, its token_hash is verified, and only then does sign-in work.
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("second"));
        const auto signUp = m_server.auth("POST", "/signup", {{"email", email}, {"password", "second-owner"}});
        QCOMPARE(signUp.status, 200);
        const QString tokenHash = m_server.lastMail(email, QStringLiteral("confirmation")).value("token_hash").toString();
        QVERIFY(!tokenHash.isEmpty());
        QCOMPARE(m_server.auth("POST", "/verify", {{"type", "signup"}, {"token_hash", tokenHash}}).status, 200);
        const QString otherToken = m_server.signIn(email, QStringLiteral("second-owner")).value("access_token").toString();
        QVERIFY(!otherToken.isEmpty());

        // The second owner sees no restaurants. PATCH and DELETE on the demo restaurant return
        // empty representations, and the delete RPC answers 400.
        QCOMPARE(m_server.rest("GET", "/rest/v1/restaurants?select=*", {}, otherToken).array().size(), 0);
        const auto update = m_server.rest("PATCH", "/rest/v1/restaurants?id=eq." + firstId, "{\"name\":\"Mine now\"}", otherToken,
                                          {{"Prefer", "return=representation"}});
        QCOMPARE(update.array().size(), 0);
        const auto remove = m_server.rest("DELETE", "/rest/v1/restaurants?id=eq." + firstId, {}, otherToken, {{"Prefer", "return=representation"}});
        QCOMPARE(remove.array().size(), 0);
        const auto rpc = m_server.rest("POST", "/rest/v1/rpc/delete_restaurant_with_billing_reconcile", "{\"p_restaurant_id\":\"" + firstId + "\"}", otherToken);
        QCOMPARE(rpc.status, 400);
        // Re-reading as the demo owner confirms that the name did not change.
        const auto after = m_server.rest("GET", "/rest/v1/restaurants?select=name&id=eq." + firstId, {}, demoToken);
        QCOMPARE(after.array().at(0).toObject().value("name").toString(), QStringLiteral("Trattoria Aurora"));
    }

    void printsTheAddressAndTheAnonKeyButNotTheSecret()
    {
        const QString output = m_server.output();
        // The console must show the listening address with the actual port, the anon key and the
        // demo login, but never the JWT secret.
        QVERIFY(output.contains(QStringLiteral("listening on http://127.0.0.1:%1\n").arg(m_server.url().port())));
        QVERIFY(output.contains(QStringLiteral("anon key: ") + m_server.anonKey()));
        QVERIFY(output.contains(QStringLiteral("demo owner: demo@parlivo.test / parlivo-demo")));
        const QByteArray secret = m_server.jwtSecret();
        QVERIFY(secret.size() >= 32);
        QVERIFY(!output.contains(QString::fromLatin1(secret)));
        // The jwt_secret file in the data folder must have neither group-read nor other-read
        // permission.
        QCOMPARE(QFile::permissions(m_server.dataDir() + "/jwt_secret") & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
        // Two dots means the anon key has the three segments of a JWT.
        QCOMPARE(m_server.anonKey().count(QLatin1Char('.')), 2);
    }

    void keysArePerDataFolder()
    {
        // A launcher with default options gets its own data folder, and so its own keys. Each
        // server must refuse the other's anon key with 401.
        PDevServerLauncher other;
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        QVERIFY(other.anonKey() != m_server.anonKey());
        QCOMPARE(other.rest("GET", "/rest/v1/app_urls?select=key", {}, m_server.anonKey()).status, 401);
        QCOMPARE(m_server.request("GET", "/rest/v1/app_urls?select=key", {}, {{"apikey", other.anonKey().toLatin1()}}).status, 401);
    }

    void servesThePublicAppcast()
    {
        // The appcast is served as XML, and its download links point at this server's own URL,
        // with the placeholder replaced.
        const auto feed = m_server.request("GET", "/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml");
        QCOMPARE(feed.status, 200);
        QVERIFY(feed.header("Content-Type").startsWith("application/xml"));
        QVERIFY(feed.body.contains("<rss"));
        QVERIFY(feed.body.contains(m_server.url().toString().toUtf8() + "/storage/v1/object/public/parlivo_public/downloads/"));
        QVERIFY(!feed.body.contains("@BACKEND_URL@"));
    }

    void storageRefusesWhatIsNotAPublicFile_data()
    {
        // Each target is something other than a file in the public bucket: a missing file, dot-dot
        // segments (raw or percent-encoded), a folder, or the bucket root.
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("missing") << QByteArray("/storage/v1/object/public/parlivo_public/downloads/none.xml");
        QTest::newRow("dot dot") << QByteArray("/storage/v1/object/public/parlivo_public/../jwt_secret");
        QTest::newRow("encoded dot dot") << QByteArray("/storage/v1/object/public/parlivo_public/%2E%2E/%2E%2E/jwt_secret");
        QTest::newRow("folder") << QByteArray("/storage/v1/object/public/parlivo_public/downloads");
        QTest::newRow("no path") << QByteArray("/storage/v1/object/public/parlivo_public");
    }

    void storageRefusesWhatIsNotAPublicFile()
    {
        QFETCH(QByteArray, target);
        const auto reply = m_server.request("GET", target);
        // Every target gets 404, and the reply body never contains the secret.
        QCOMPARE(reply.status, 404);
        QVERIFY(!reply.body.contains(m_server.jwtSecret()));
    }

    void malformedHttpGetsAnErrorAndTheServerStays_data()
    {
        // Each row pairs raw request bytes with the expected status. For example, a 70000-byte
        // header gives 431, a declared length of 999999999 gives 413 without any body being sent,
        // and chunked encoding gives 501.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::newRow("request line") << QByteArray("NONSENSE\r\n\r\n") << 400;
        QTest::newRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("header line") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n") << 400;
        QTest::newRow("content length") << QByteArray("POST /rest/v1/restaurants HTTP/1.1\r\nHost: x\r\nContent-Length: lots\r\n\r\n") << 400;
        QTest::newRow("body too large") << QByteArray("POST /rest/v1/restaurants HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n") << 413;
        QTest::newRow("chunked") << QByteArray("POST /rest/v1/restaurants HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 501;
        QTest::newRow("head too large") << QByteArray("GET / HTTP/1.1\r\nX-Filler: ") + QByteArray(70000, 'x') + "\r\n\r\n" << 431;
        QTest::newRow("unknown path") << QByteArray("GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") << 404;
    }

    void malformedHttpGetsAnErrorAndTheServerStays()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const QByteArray answer = m_server.rawRequest(bytes);
        // The reply must begin with the expected status line and contain no "stack" text. A normal
        // request afterwards must still get 200, showing that the server kept serving.
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(60).constData());
        QVERIFY(!answer.contains("stack"));
        QCOMPARE(m_server.rest("GET", "/rest/v1/app_versions?select=version").status, 200);
    }

    void keepAliveServesSeveralRequestsOnOneConnection()
    {
        // Writes three requests in a single write on one connection: two valid reads, then an
        // unknown path that asks the server to close the connection.
        const QByteArray one = "GET /rest/v1/app_versions?select=version&limit=1 HTTP/1.1\r\nHost: x\r\napikey: " + m_server.anonKey().toLatin1() + "\r\n\r\n";
        QTcpSocket socket;
        socket.connectToHost(m_server.url().host(), quint16(m_server.url().port()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(one + one + "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        // Keeps reading until the server closes the connection or 5 s pass with no data. The extra
        // readAll after the loop collects any bytes left once the socket state has changed.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        QCOMPARE(answer.count("HTTP/1.1 200 OK"), 2);
        QCOMPARE(answer.count("HTTP/1.1 404"), 1);
    }

    void outboxIsReadableAndCanBeCleared()
    {
        // Slots run in declaration order, so the outbox already holds at least the confirmation
        // mail from the earlier sign-up test.
        QVERIFY(!m_server.outbox().isEmpty());
        m_server.clearOutbox();
        QCOMPARE(m_server.outbox().size(), 0);
    }

    void requestsWhilePostgresIsDownGet503()
    {
        // A server of its own, so that stopping its PostgreSQL leaves m_server running for the
        // other tests.
        PDevServerLauncher server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QCOMPARE(server.rest("GET", "/rest/v1/app_versions?select=version").status, 200);
        const qint64 pid = server.postgresPid();
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGQUIT);
        // kill with signal 0 only checks whether the process exists. The test waits up to 10 s
        // until that check fails, meaning PostgreSQL has gone.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
        const auto rest = server.rest("GET", "/rest/v1/app_versions?select=version");
        // REST must answer 503 with an SQLSTATE code of class 08 (connection exception). The auth
        // and functions endpoints must also answer 503.
        QCOMPARE(rest.status, 503);
        QVERIFY(rest.object().value("code").toString().startsWith(QLatin1String("08")));
        QCOMPARE(server.auth("POST", "/token?grant_type=password", {{"email", "a@b.test"}, {"password", "secret-123"}}).status, 503);
        QCOMPARE(server.function(QStringLiteral("account-complete-account-deletion"), {{"token", "x"}}).status, 503);
        // The server process itself stays up and logs that PostgreSQL stopped.
        QVERIFY(server.isRunning());
        QVERIFY(server.output().contains(QStringLiteral("PostgreSQL stopped unexpectedly")));
    }
};

P_TEST_GUILESS_MAIN(TestDevServer)
#include "test_dev_server.moc"
