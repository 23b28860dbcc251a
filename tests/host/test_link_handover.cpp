/*
 * Tests the single-instance link handover end to end. Peer starts the link_handover_peer program
 * with a server name and links, then reads the status lines it prints, so a test can line up what
 * a first and a later start report. The remaining tests talk to an in-process PLinkHandover over a
 * raw QLocalSocket. There a message is link lines ended by an empty line, and the tests expect one
 * message per connection, overlong links to be skipped and a connection to be cut once it grows
 * past the cap.
 */
#include "support/build_paths.h"
#include "host/link_handover.h"
#include "support/test_main.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <memory>

namespace {

// A UUID in Id128 form keeps each test's server name apart from other tests and from any socket
// file left behind.
QString uniqueName()
{
    return QStringLiteral("parlivo-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// One started peer program: the stand-in for a Parlivo start.
class Peer
{
public:
    Peer(const QString &serverName, const QStringList &links)
    {
        // ForwardedErrorChannel sends the peer's stderr to the test's own output and leaves stdout
        // for the lines nextLine reads.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(PBuildPaths::testProgramDirectory() + QStringLiteral("/link_handover_peer"), QStringList{serverName} + links);
    }
    ~Peer()
    {
        // A peer still running at the end of a test is killed and reaped, so it cannot keep
        // holding the server name.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The next line the peer printed, or an empty text when none came in time.
    QString nextLine(int timeoutMs = 10000)
    {
        // A readyRead can bring only part of a line, so the loop keeps waiting until a whole line
        // is buffered; each wait may take the full timeout.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(timeoutMs))
                return {};
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    bool finishedWith(int exitCode)
    {
        // True only for a normal exit with the given code within ten seconds; a crash or a timeout
        // gives false.
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == exitCode;
    }

    // SIGKILL gives the peer no chance to clean up, which leaves its local socket in place, as
    // nameLeftByACrashedInstanceIsTakenOver needs.
    void killHard()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

} // namespace

class TestLinkHandover : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondStartForwardsItsLinksAndEnds();
    void secondStartWithoutLinksLeavesTheRunningInstanceInCharge();
    void nameLeftByACrashedInstanceIsTakenOver();
    void oneMessagePerConnection();
    void oversizedMessageIsDropped();
    void overlongLinksAreDropped();
};

void TestLinkHandover::secondStartForwardsItsLinksAndEnds()
{
    const QString name = uniqueName();
    Peer first(name, {});
    // Waiting for "listening" ensures the first peer owns the name before the second one starts.
    QCOMPARE(first.nextLine(), QStringLiteral("listening"));

    Peer second(name, {QStringLiteral("parlivo://feedback/1"), QStringLiteral("parlivo://insights")});
    QCOMPARE(second.nextLine(), QStringLiteral("forwarded"));
    QVERIFY(second.finishedWith(0));

    // The first peer prints each forwarded link in the order sent, then "activated" for the
    // message as a whole.
    QCOMPARE(first.nextLine(), QStringLiteral("link parlivo://feedback/1"));
    QCOMPARE(first.nextLine(), QStringLiteral("link parlivo://insights"));
    QCOMPARE(first.nextLine(), QStringLiteral("activated"));
}

void TestLinkHandover::secondStartWithoutLinksLeavesTheRunningInstanceInCharge()
{
    const QString name = uniqueName();
    Peer first(name, {});
    QCOMPARE(first.nextLine(), QStringLiteral("listening"));

    // A plain second start (no links) must not take the name over: it asks the running instance
    // to come forward and ends.
    Peer second(name, {});
    QCOMPARE(second.nextLine(), QStringLiteral("forwarded"));
    QVERIFY(second.finishedWith(0));
    QCOMPARE(first.nextLine(), QStringLiteral("activated"));

    // Later links still reach the first instance.
    Peer third(name, {QStringLiteral("parlivo://reset-password?token=2")});
    QCOMPARE(third.nextLine(), QStringLiteral("forwarded"));
    QVERIFY(third.finishedWith(0));
    QCOMPARE(first.nextLine(), QStringLiteral("link parlivo://reset-password?token=2"));
}

void TestLinkHandover::nameLeftByACrashedInstanceIsTakenOver()
{
    const QString name = uniqueName();
    {
        // Scoped so the crashed peer's destructor has run before the next start.
        Peer crashed(name, {});
        QCOMPARE(crashed.nextLine(), QStringLiteral("listening"));
        crashed.killHard(); // leaves its socket behind
    }
    Peer next(name, {QStringLiteral("parlivo://login")});
    // The next start meets the stale socket, takes the name over and listens instead of
    // forwarding.
    QCOMPARE(next.nextLine(), QStringLiteral("listening"));

    Peer after(name, {QStringLiteral("parlivo://dashboard")});
    QCOMPARE(after.nextLine(), QStringLiteral("forwarded"));
    QCOMPARE(next.nextLine(), QStringLiteral("link parlivo://dashboard"));
}

void TestLinkHandover::oneMessagePerConnection()
{
    const QString name = uniqueName();
    PLinkHandover running(name);
    QVERIFY(running.listen());
    QSignalSpy links(&running, &PLinkHandover::linkReceived);
    QSignalSpy activations(&running, &PLinkHandover::activationRequested);

    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(2000));
    // Three messages, each ended by an empty line, on one connection: only the first is delivered,
    // with one activation, and then the server closes the socket.
    socket.write("parlivo://a\n\nparlivo://b\n\nparlivo://c\n\n");
    socket.flush();
    QTRY_COMPARE(activations.size(), 1);
    // Waiting for the disconnect before counting links gives the later messages every chance to be
    // read.
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.at(0).first().toString(), QStringLiteral("parlivo://a"));
}

void TestLinkHandover::oversizedMessageIsDropped()
{
    const QString name = uniqueName();
    PLinkHandover running(name);
    QVERIFY(running.listen());
    QSignalSpy links(&running, &PLinkHandover::linkReceived);

    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(2000));
    // Many short lines that add up past the message cap, and no end: the connection is cut.
    const QByteArray line = "parlivo://x\n";
    QByteArray flood;
    // About 200 KiB of 12-byte lines and no closing empty line.
    while (flood.size() < 200 * 1024)
        flood += line;
    socket.write(flood);
    socket.flush();
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    // The bound is the number of lines that fit in 64 KiB: 65536 / 12 = 5461, plus one gives 5462,
    // so more than 5461 emitted links fails the test.
    QVERIFY(links.size() < 64 * 1024 / line.size() + 1);
}

void TestLinkHandover::overlongLinksAreDropped()
{
    // longest is exactly maxLinkLength long, a 16-character prefix plus maxLinkLength - 16 pad
    // characters, and tooLong is one character past it.
    const QString longest = QStringLiteral("parlivo://x?pad=") + QString(PLinkHandover::maxLinkLength - 16, QLatin1Char('p'));
    const QString tooLong = longest + QLatin1Char('p');
    // Within the length, but thousands of parameters; and as many as a sign-in link has.
    QString manyParameters = QStringLiteral("parlivo://settings?a=1");
    // Grows in 4-character steps and stops once it reaches maxLinkLength - 4, so it stays within
    // the length limit and only its number of parameters can get it rejected.
    while (manyParameters.size() < PLinkHandover::maxLinkLength - 4)
        manyParameters += QStringLiteral("&a=1");
    const QString signIn = QStringLiteral("parlivo://login#access_token=a&expires_at=1&expires_in=3600&refresh_token=r"
                                          "&token_type=bearer&type=magiclink&provider_token=p&provider_refresh_token=q");
    // tooLong and manyParameters are dropped; the rest keep their order.
    QCOMPARE(PLinkHandover::linksFromArguments({tooLong, manyParameters, longest, signIn, QStringLiteral("parlivo://b")}),
             (QStringList{longest, signIn, QStringLiteral("parlivo://b")}));

    const QString name = uniqueName();
    PLinkHandover running(name);
    QVERIFY(running.listen());
    QSignalSpy links(&running, &PLinkHandover::linkReceived);
    QSignalSpy activations(&running, &PLinkHandover::activationRequested);
    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(2000));
    // The same rejections over the socket: both bad links are skipped inside one message, which
    // still counts as one activation, and only the last link is emitted.
    socket.write(tooLong.toUtf8() + "\n" + manyParameters.toUtf8() + "\nparlivo://b\n\n");
    socket.flush();
    QTRY_COMPARE(activations.size(), 1);
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.at(0).first().toString(), QStringLiteral("parlivo://b"));
}

// These tests need no GUI, so they run under the non-GUI test main.
P_TEST_GUILESS_MAIN(TestLinkHandover)
#include "test_link_handover.moc"
