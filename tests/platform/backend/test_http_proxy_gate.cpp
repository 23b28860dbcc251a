#include "platform/backend/http_proxy_gate.h"
#include "support/test_main.h"

#include <QObject>
#include <QTest>

#include <optional>

namespace {

// A request as the gate sees it: an identity, a thread to be told on, and what it was told.
struct Waiter
{
    QObject context;
    std::optional<bool> toldRefused;

    PHttpProxyGate::Verdict ask(PHttpProxyGate &gate, const QByteArray &key, int rounds)
    {
        return gate.asked(key, this, rounds, &context, [this](bool refused) { toldRefused = refused; });
    }
};

} // namespace

// The process's memory of proxies that ask for credentials: one request at a time tries them while
// the proxy has let none through, a refusal is remembered until the owner asks again, and those
// waiting hear the outcome on their own thread.
class TestHttpProxyGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneRequestTriesTheCredentialsAtATime()
    {
        PHttpProxyGate gate;
        const QByteArray key = PHttpProxyGate::keyOf("http://ana:secret@proxy.test:3128");
        Waiter first, second, later;
        QCOMPARE(first.ask(gate, key, 1), PHttpProxyGate::Verdict::goOn);
        QCOMPARE(second.ask(gate, key, 1), PHttpProxyGate::Verdict::wait);
        QCOMPARE(first.ask(gate, key, 2), PHttpProxyGate::Verdict::goOn); // the one trying goes on
        gate.passed(key, &first);
        QVERIFY(!second.toldRefused); // told on its own thread, not from inside passed()
        QTRY_COMPARE(second.toldRefused, std::optional<bool>(false));
        // Once the proxy let a request through, the others answer it side by side.
        QCOMPARE(second.ask(gate, key, 1), PHttpProxyGate::Verdict::goOn);
        QCOMPARE(later.ask(gate, key, 1), PHttpProxyGate::Verdict::goOn);
        QVERIFY(!gate.isRefused(key));
    }

    // A proxy that never lets anything through: refused at the last round, those waiting fail with
    // it, and so does every later request until the owner asks again; then one round more.
    void refusalIsRememberedUntilTheOwnerAsks()
    {
        PHttpProxyGate gate;
        const QByteArray key = PHttpProxyGate::keyOf("http://ana:secret@proxy.test:3128");
        Waiter trying, waiting, later;
        for (int round = 1; round < PHttpProxyGate::kMaxRequests; ++round)
            QCOMPARE(trying.ask(gate, key, round), PHttpProxyGate::Verdict::goOn);
        QCOMPARE(waiting.ask(gate, key, 1), PHttpProxyGate::Verdict::wait);
        QCOMPARE(trying.ask(gate, key, PHttpProxyGate::kMaxRequests), PHttpProxyGate::Verdict::refused);
        QTRY_COMPARE(waiting.toldRefused, std::optional<bool>(true));
        QVERIFY(gate.isRefused(key));
        QCOMPARE(later.ask(gate, key, 1), PHttpProxyGate::Verdict::refused);

        // Other credentials are another proxy here.
        const QByteArray other = PHttpProxyGate::keyOf("http://ana:new-secret@proxy.test:3128");
        QVERIFY(other != key);
        QVERIFY(!gate.isRefused(other));

        gate.forgetRefusals();
        QVERIFY(!gate.isRefused(key));
        QCOMPARE(later.ask(gate, key, 1), PHttpProxyGate::Verdict::goOn);
        gate.refuse(key); // libcurl gave up after a round (a wrong password)
        QVERIFY(gate.isRefused(key));
    }

    // The request trying the credentials ends some other way (a time-out, a cancellation): those
    // waiting go again, and one of them tries next.
    void waitingRequestsGoOnWhenTheTryingOneLeaves()
    {
        PHttpProxyGate gate;
        const QByteArray key = PHttpProxyGate::keyOf("http://proxy.test:3128");
        Waiter trying, waiting, gone;
        QCOMPARE(trying.ask(gate, key, 1), PHttpProxyGate::Verdict::goOn);
        QCOMPARE(waiting.ask(gate, key, 1), PHttpProxyGate::Verdict::wait);
        QCOMPARE(gone.ask(gate, key, 1), PHttpProxyGate::Verdict::wait);
        gate.leave(key, &gone); // left while waiting: told nothing
        gate.leave(key, &trying);
        QTRY_COMPARE(waiting.toldRefused, std::optional<bool>(false));
        QCOMPARE(waiting.ask(gate, key, 2), PHttpProxyGate::Verdict::goOn);
        QCoreApplication::processEvents();
        QVERIFY(!gone.toldRefused);
    }
};

P_TEST_GUILESS_MAIN(TestHttpProxyGate)
#include "test_http_proxy_gate.moc"
