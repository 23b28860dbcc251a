/*
 * Exercises the connectivity probe and the connection built on it, using loopback TCP servers and
 * a probe whose checks never answer. Each test builds its own probe with short timeouts and
 * intervals, so reachability depends only on whether a local port accepts a connection. The probe
 * counts as reachable when any one target accepts. The connection reports connected until a first
 * check says otherwise. Before every test, init gives the connection a fresh logger whose sink
 * collects messages into m_log. Every test that starts monitoring stops it again before returning.
 */
#include "app/utils/connection.h"
#include "app/utils/connectivity_probe.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <QCoro/QCoroSignal>

using namespace std::chrono_literals;

namespace {
// A probe whose checks never answer until released: a network that swallows every packet.
class SilentProbe : public PConnectivityProbe
{
    Q_OBJECT
public:
    using PConnectivityProbe::PConnectivityProbe;
    // Resumes every check now waiting on the signal; each of them then reports its target as
    // reachable.
    void release() { Q_EMIT released(); }
    int checks = 0;

Q_SIGNALS:
    void released();

protected:
    // Ignores the target and the timeout: the task stays suspended until release(), so a start
    // that ends anyway must come from the probe giving up on its own.
    QCoro::Task<bool> checkTarget(Target, std::chrono::milliseconds) override
    {
        ++checks;
        co_await qCoro(this, &SilentProbe::released);
        co_return true;
    }
};
} // namespace

// Reachability: the bounded first check at start and the status that follows.
class TestConnection : public QObject
{
    Q_OBJECT

private:
    ParlivoLoggerPtr m_logger;
    QStringList m_log;

    // Listens on a free loopback port and closes it at once, giving a port where nothing listens
    // just afterwards, so connecting to it is refused.
    static quint16 closedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        const quint16 port = server.serverPort();
        server.close();
        return port;
    }

private Q_SLOTS:
    // Runs before each test: empties m_log and installs a fresh logger whose sink copies every
    // message into it, so no test sees another's entries.
    void init()
    {
        m_log.clear();
        m_logger = std::make_shared<ParlivoLogger>(false);
        m_logger->addSink([this](const ParlivoLogger::Entry &entry) { m_log.append(entry.message); });
    }

    void defaults()
    {
        const PConnectivityProbe::Options options;
        QCOMPARE(options.checkTimeout, std::chrono::milliseconds(5000));
        QCOMPARE(options.checkInterval, std::chrono::milliseconds(10000));
        QCOMPARE(options.targets.size(), 6);
        QCOMPARE(options.targets.first().host, QStringLiteral("1.1.1.1"));
        QCOMPARE(options.targets.first().port, quint16(53));
        // Repeated calls return one shared instance, and a connection built without a probe uses
        // that instance.
        QCOMPARE(PConnectivityProbe::defaultInstance(), PConnectivityProbe::defaultInstance());
        PConnection connection;
        QCOMPARE(connection.probe(), PConnectivityProbe::defaultInstance());
        QVERIFY(connection.isConnected()); // until the first check answers
    }

    void reachableWhenOneTargetAccepts()
    {
        QTcpServer open;
        QVERIFY(open.listen(QHostAddress::LocalHost));
        // The refusing port comes first, so the answer must not stop at the first refusal.
        PConnectivityProbe probe({.targets = {{"127.0.0.1", closedPort()}, {"127.0.0.1", open.serverPort()}},
                                  .checkTimeout = 2000ms});
        QVERIFY(PTestWait::result(probe.hasConnection()));
    }

    void unreachableWhenEveryTargetRefuses()
    {
        PConnectivityProbe probe({.targets = {{"127.0.0.1", closedPort()}, {"127.0.0.1", closedPort()}}, .checkTimeout = 2000ms});
        QVERIFY(!PTestWait::result(probe.hasConnection()));
        // With no targets nothing can accept, so the answer is no connection.
        PConnectivityProbe none({.targets = {}, .checkTimeout = 2000ms});
        QVERIFY(!PTestWait::result(none.hasConnection()));
    }

    void startWithoutInternetIsBounded()
    {
        // Every check would wait forever; only the 50 ms timeout can end the start-up check, and
        // the long interval keeps periodic checks out of the test.
        auto probe = std::make_shared<SilentProbe>(PConnectivityProbe::Options{
            .targets = {{"192.0.2.1", 53}, {"192.0.2.2", 53}}, .checkTimeout = 50ms, .checkInterval = 10000ms});
        PConnection connection(probe);
        PTestWait::result(connection.initialize(m_logger));
        QVERIFY(!connection.isConnected());
        QVERIFY(probe->checks >= 2); // both targets were asked and neither answered
        // Stops further rounds, then lets the two checks still suspended finish before the probe
        // goes out of scope.
        probe->stopMonitoring();
        probe->release();
    }

    void followsStatusChanges()
    {
        QTcpServer target;
        QVERIFY(target.listen(QHostAddress::LocalHost));
        const quint16 port = target.serverPort();
        auto probe = std::make_shared<PConnectivityProbe>(PConnectivityProbe::Options{
            .targets = {{"127.0.0.1", port}}, .checkTimeout = 1000ms, .checkInterval = 20ms});
        PConnection connection(probe);
        PTestWait::result(connection.initialize(m_logger));
        QVERIFY(connection.isConnected());
        QVERIFY(probe->isMonitoring());

        target.close();
        QTRY_VERIFY_WITH_TIMEOUT(!connection.isConnected(), 2000);

        // Listens again on the same port, because the probe's target was fixed when it was built.
        QVERIFY(target.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(connection.isConnected(), 2000);
        probe->stopMonitoring();
    }

    void statusIsEmittedOnlyOnChange()
    {
        QTcpServer target;
        QVERIFY(target.listen(QHostAddress::LocalHost));
        PConnectivityProbe probe({.targets = {{"127.0.0.1", target.serverPort()}}, .checkTimeout = 1000ms, .checkInterval = 10ms});
        // The spy is attached before monitoring starts, so the first change is counted: from no
        // status yet to connected.
        QSignalSpy changes(&probe, &PConnectivityProbe::statusChanged);
        probe.startMonitoring();
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 2000);
        QTest::qWait(80); // a fixed wait of several checks: no second change is told
        QCOMPARE(changes.size(), 1);
        QCOMPARE(probe.lastStatus(), std::optional(PConnectivityProbe::Status::Connected));
        probe.stopMonitoring();
    }
};

P_TEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
