#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_desktop_proxies.h"
#include "platform/backend/http_network.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/event_loop_stalls.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_proxies.h"
#include "tests/support/test_wait.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSet>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The desktop's settings as a test has them: each lookup is counted, may hold its thread until the
// test lets it go (a PAC server that takes the connection and never answers), and answers the proxy
// the test names. Shared with the lookup threads, which may outlive a test's network.
class Desktop : public std::enable_shared_from_this<Desktop>
{
public:
    static std::shared_ptr<Desktop> make(bool blocks) { return std::shared_ptr<Desktop>(new Desktop(blocks)); }

    PHttpDesktopProxies::Lookup lookup()
    {
        return [self = shared_from_this()](const QNetworkProxyQuery &query) { return self->answer(query); };
    }
    // The proxy named from now on: 127.0.0.1 at `port`; none (direct) for 0.
    void setProxyPort(quint16 port)
    {
        const std::lock_guard lock(m_mutex);
        m_port = port;
    }
    // Lookups from now on hold their thread until release().
    void block()
    {
        const std::lock_guard lock(m_mutex);
        m_blocks = true;
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_blocks = false;
        }
        m_released.notify_all();
    }
    int started() const
    {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }
    int mostAtOnce() const
    {
        const std::lock_guard lock(m_mutex);
        return m_mostAtOnce;
    }
    // The threads lookups ran on.
    QSet<QThread *> threads() const
    {
        const std::lock_guard lock(m_mutex);
        return m_threads;
    }
    QStringList hosts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_hosts;
    }

private:
    explicit Desktop(bool blocks)
        : m_blocks(blocks)
    {
    }

    QList<QNetworkProxy> answer(const QNetworkProxyQuery &query)
    {
        std::unique_lock lock(m_mutex);
        ++m_started;
        ++m_running;
        m_mostAtOnce = std::max(m_mostAtOnce, m_running);
        m_threads.insert(QThread::currentThread());
        m_hosts.append(query.url().host());
        m_released.wait(lock, [this] { return !m_blocks; });
        --m_running;
        if (m_port == 0)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_port)};
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_blocks;
    quint16 m_port = 0;
    int m_started = 0;
    int m_running = 0;
    int m_mostAtOnce = 0;
    QSet<QThread *> m_threads;
    QStringList m_hosts;
};

// Lets a blocked desktop go when the test ends, however it ends: its threads end with it.
struct Releasing
{
    std::shared_ptr<Desktop> desktop;
    ~Releasing() { desktop->release(); }
};

PHttpRequest get(const QUrl &url)
{
    PHttpRequest request;
    request.url = url;
    return request;
}

// Names under .test pinned to the origin on loopback: the desktop is asked for them (loopback
// itself never goes through a proxy, and is never asked about).
PHttpNetwork::Settings settingsFor(const std::shared_ptr<Desktop> &desktop, quint16 originPort,
                                   std::chrono::milliseconds maxWait, const QStringList &hosts)
{
    PHttpNetwork::Settings settings;
    settings.desktopProxies = desktop->lookup();
    settings.desktopMaxWait = maxWait;
    for (const QString &host : hosts)
        settings.resolve.append(QStringLiteral("%1:%2:127.0.0.1").arg(host).arg(originPort));
    return settings;
}

QUrl urlOf(const QString &host, quint16 port, const QString &path = QStringLiteral("/rest/v1/tables"))
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(path));
}

} // namespace

// The desktop's proxy settings are asked off the GUI thread, at most kMaxLookups at once, once per
// origin, and kept: a lookup that never ends (libproxy fetching a PAC file from a server that never
// answers) holds no window, no request past its deadline or the wait, and no more threads than that.
class TestHttpDesktopProxies : public QObject
{
    Q_OBJECT

private:
    std::optional<PTestProxies::NoEnvironment> m_environment;

private Q_SLOTS:
    void init() { m_environment.emplace(); }
    void cleanup() { m_environment.reset(); }

    void defaults()
    {
        QCOMPARE(PHttpDesktopProxies::kMaxAge, 60000ms);
        QCOMPARE(PHttpDesktopProxies::kMaxWait, 3000ms);
        QCOMPARE(PHttpDesktopProxies::kMaxLookups, 2);
        QCOMPARE(PHttpNetwork::Settings{}.desktopMaxWait, PHttpDesktopProxies::kMaxWait);
    }

    // The answer comes from another thread, once for each origin, and then serves every request to
    // it at once.
    void askedOffTheThreadOncePerOrigin()
    {
        PScriptedHttpServer proxy;
        proxy.setDefaultReply(PScriptedReply::json(200, "\"via the proxy\""));
        const auto desktop = Desktop::make(false);
        desktop->setProxyPort(proxy.port());
        PHttpNetwork network(settingsFor(desktop, 1, 3s, {}));
        PDeadlineHttpClient client(3000ms, &network);
        for (const QString &path : {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}) {
            P_AWAIT(response, client.send(get(urlOf(QStringLiteral("api.parlivo.test"), 443, path))));
            QCOMPARE(response.body, QByteArray("\"via the proxy\""));
        }
        QCOMPARE(desktop->started(), 1);
        P_AWAIT(other, client.send(get(urlOf(QStringLiteral("images.parlivo.test"), 443))));
        QCOMPARE(other.body, QByteArray("\"via the proxy\""));
        QCOMPARE(desktop->started(), 2);
        QCOMPARE(proxy.requestCount(), 4);
        QVERIFY(!desktop->threads().contains(QThread::currentThread()));
    }

    // A redirect to another origin asks the desktop about that origin too, after a first answer the
    // request waited for: it went direct, past the desktop's proxy.
    void redirectToAnotherOriginIsAskedAbout()
    {
        PScriptedHttpServer proxy;
        proxy.enqueue(PScriptedReply::content(307, {}, {}, {{"Location", "http://images.parlivo.test:443/rest/v1/tables"}}));
        proxy.enqueue(PScriptedReply::json(200, "\"via the proxy\""));
        const auto desktop = Desktop::make(false);
        desktop->setProxyPort(proxy.port());
        PHttpNetwork network(settingsFor(desktop, 1, 3s, {}));
        PDeadlineHttpClient client(3000ms, &network);
        P_AWAIT(response, client.send(get(urlOf(QStringLiteral("api.parlivo.test"), 443))));
        QCOMPARE(response.body, QByteArray("\"via the proxy\""));
        QCOMPARE(desktop->hosts(), (QStringList{QStringLiteral("api.parlivo.test"), QStringLiteral("images.parlivo.test")}));
        QCOMPARE(proxy.requestCount(), 2);
    }

    // A lookup that does not end. Whichever comes first, the request's deadline or the wait, the
    // request ends then, the event loop turns all along, and a second request to the same origin
    // waits for the same lookup. Past the wait the origin goes direct at once; once the lookup ends
    // at last, its answer serves the next request.
    void blockedLookupHoldsNothing_data()
    {
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("the deadline first") << 400 << 5000;
        QTest::newRow("the wait first") << 5000 << 300;
    }

    void blockedLookupHoldsNothing()
    {
        QFETCH(int, deadlineMs);
        QFETCH(int, waitMs);
        PScriptedHttpServer origin;
        origin.setDefaultReply(PScriptedReply::json(200, "\"direct\""));
        PScriptedHttpServer proxy;
        proxy.setDefaultReply(PScriptedReply::json(200, "\"via the proxy\""));
        const auto desktop = Desktop::make(true);
        const Releasing releasing{desktop};
        const QString host = QStringLiteral("parlivo-office.test");
        PHttpNetwork network(settingsFor(desktop, origin.port(), std::chrono::milliseconds(waitMs), {host}));
        PDeadlineHttpClient client(std::chrono::milliseconds(deadlineMs), &network);
        const bool deadlineFirst = deadlineMs < waitMs;

        QElapsedTimer clock;
        clock.start();
        std::optional<PEventLoopStalls> stalls(std::in_place);
        auto first = client.send(get(urlOf(host, origin.port(), QStringLiteral("/first"))));
        QTRY_COMPARE(desktop->started(), 1);
        auto second = client.send(get(urlOf(host, origin.port(), QStringLiteral("/second"))));
        const auto settledFirst = PTestWait::settle(std::move(first), 10s);
        const qint64 firstTook = clock.elapsed();
        const auto settledSecond = PTestWait::settle(std::move(second), 10s);
        const qint64 longestStall = stalls->longestMs();
        stalls.reset();
        QVERIFY2(longestStall < 100, qPrintable(QStringLiteral("the event loop stalled for %1 ms").arg(longestStall)));
        QCOMPARE(desktop->started(), 1);
        const qint64 bound = std::min(deadlineMs, waitMs);
        QVERIFY2(firstTook >= bound - 50 && firstTook < bound + 1000, qPrintable(QStringLiteral("ended after %1 ms").arg(firstTook)));
        for (const auto *settled : {&settledFirst, &settledSecond}) {
            QVERIFY(settled->done);
            if (deadlineFirst) {
                QVERIFY2(PErrors::as<PTimeoutException>(settled->error), PTestWait::describe(settled->error).constData());
            } else {
                QVERIFY2(!settled->error, PTestWait::describe(settled->error).constData());
                QCOMPARE(settled->value->body, QByteArray("\"direct\""));
            }
        }
        QCOMPARE(origin.requestCount(), deadlineFirst ? 0 : 2);
        if (deadlineFirst)
            return;

        // Past the wait, the origin goes direct at once, asking nothing more.
        clock.restart();
        P_AWAIT(third, client.send(get(urlOf(host, origin.port(), QStringLiteral("/third")))));
        QCOMPARE(third.body, QByteArray("\"direct\""));
        QVERIFY2(clock.elapsed() < waitMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(desktop->started(), 1);

        // The lookup ends at last: its answer serves the next request.
        desktop->setProxyPort(proxy.port());
        desktop->release();
        const QUrl url = urlOf(host, origin.port(), QStringLiteral("/fourth"));
        QTRY_COMPARE(network.proxyFor(url), std::optional<QByteArray>("http://127.0.0.1:" + QByteArray::number(proxy.port())));
        P_AWAIT(fourth, client.send(get(url)));
        QCOMPARE(fourth.body, QByteArray("\"via the proxy\""));
        QCOMPARE(desktop->started(), 1);
    }

    // Lookups that never end hold at most kMaxLookups threads: requests to other origins meanwhile
    // wait for their turn no longer than the wait, then go direct. Once the lookups end, the origins
    // in line are asked in turn, never more at once.
    void stuckLookupsHoldAFewThreads()
    {
        PScriptedHttpServer origin;
        origin.setDefaultReply(PScriptedReply::json(200, "\"direct\""));
        const auto desktop = Desktop::make(true);
        const Releasing releasing{desktop};
        const QStringList hosts{QStringLiteral("a.parlivo.test"), QStringLiteral("b.parlivo.test"), QStringLiteral("c.parlivo.test"),
                                QStringLiteral("d.parlivo.test"), QStringLiteral("e.parlivo.test")};
        PHttpNetwork network(settingsFor(desktop, origin.port(), 200ms, hosts));
        PDeadlineHttpClient client(5000ms, &network);
        std::vector<QCoro::Task<PHttpResponse>> reads;
        for (const QString &host : hosts)
            reads.push_back(client.send(get(urlOf(host, origin.port()))));
        for (auto &read : reads) {
            P_AWAIT(response, std::move(read));
            QCOMPARE(response.body, QByteArray("\"direct\""));
        }
        QCOMPARE(desktop->started(), PHttpDesktopProxies::kMaxLookups);

        desktop->release();
        QTRY_COMPARE(desktop->started(), int(hosts.size()));
        QVERIFY(desktop->mostAtOnce() <= PHttpDesktopProxies::kMaxLookups);
        QVERIFY(desktop->threads().size() <= PHttpDesktopProxies::kMaxLookups);
        QStringList asked = desktop->hosts();
        asked.sort();
        QCOMPARE(asked, hosts);
    }

    // A lookup under way is told while it asks the desktop, also past the wait (what keeps a process
    // that ends from waiting for it), and no more once it answered.
    void tellsTheLookupsUnderWay()
    {
        const auto desktop = Desktop::make(true);
        const Releasing releasing{desktop};
        PHttpDesktopProxies proxies(desktop->lookup(), 50ms);
        QVERIFY(!proxies.lookupsUnderWay());
        QObject request;
        int told = 0;
        proxies.ask(QUrl(QStringLiteral("https://office.parlivo.test/rest")), &request, [&told] { ++told; });
        QTRY_COMPARE(desktop->started(), 1);
        QVERIFY(proxies.lookupsUnderWay());
        QTRY_COMPARE(told, 1);
        QVERIFY(proxies.lookupsUnderWay());
        desktop->release();
        QTRY_VERIFY(!proxies.lookupsUnderWay());
    }

    // An answer older than its age still serves at once, and the desktop is asked again behind it,
    // once however many requests come meanwhile: no request waits for it a second time.
    void oldAnswerServesWhileAskedAgain()
    {
        const auto desktop = Desktop::make(false);
        const Releasing releasing{desktop};
        desktop->setProxyPort(3128);
        PHttpDesktopProxies proxies(desktop->lookup(), 3s, 50ms);
        const QUrl url(QStringLiteral("https://api.parlivo.test/rest/v1/tables"));
        QCOMPARE(proxies.known(url), std::nullopt);
        QObject request;
        bool told = false;
        proxies.ask(url, &request, [&told] { told = true; });
        QTRY_VERIFY(told);
        // Asked again once the answer is older than its age; that lookup takes its time.
        desktop->block();
        desktop->setProxyPort(8080);
        const std::optional<QByteArray> old("http://127.0.0.1:3128");
        QCOMPARE(proxies.known(url), old);
        bool alwaysOld = true;
        QTRY_VERIFY([&] {
            alwaysOld = alwaysOld && proxies.known(url) == old;
            return desktop->started() == 2;
        }());
        for (int i = 0; i < 10; ++i)
            alwaysOld = alwaysOld && proxies.known(url) == old;
        QVERIFY(alwaysOld);
        QCOMPARE(desktop->started(), 2);

        desktop->release();
        QTRY_COMPARE(proxies.known(url), std::optional<QByteArray>("http://127.0.0.1:8080"));
    }

    // A request that left (its deadline, its client closing) or is gone hears nothing of the answer.
    void requestThatLeftHearsNothing()
    {
        const auto desktop = Desktop::make(true);
        const Releasing releasing{desktop};
        PHttpDesktopProxies proxies(desktop->lookup(), 3s);
        const QUrl url(QStringLiteral("https://api.parlivo.test/rest/v1/tables"));
        QObject left;
        auto gone = std::make_unique<QObject>();
        QObject waiting;
        int toldLeft = 0, toldGone = 0, toldWaiting = 0;
        proxies.ask(url, &left, [&toldLeft] { ++toldLeft; });
        proxies.ask(url, gone.get(), [&toldGone] { ++toldGone; });
        proxies.ask(url, &waiting, [&toldWaiting] { ++toldWaiting; });
        proxies.leave(&left);
        proxies.leave(gone.get());
        gone.reset();
        desktop->release();
        QTRY_COMPARE(toldWaiting, 1);
        QTest::qWait(50); // a fixed wait: nothing more is told to anyone
        QCOMPARE(toldLeft, 0);
        QCOMPARE(toldGone, 0);
        QCOMPARE(toldWaiting, 1);
        QCOMPARE(desktop->started(), 1);
    }
};

P_TEST_GUILESS_MAIN(TestHttpDesktopProxies)
#include "test_http_desktop_proxies.moc"
