#include "platform/backend/backend_client.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_network.h"
#include "platform/backend/http_proxy_gate.h"
#include "platform/errors/exceptions.h"
#include "platform/state/state.h"
#include "support/test_main.h"
#include "tests/support/authenticating_proxy.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_backend_client.h"
#include "tests/support/test_proxies.h"
#include "tests/support/test_wait.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QUrl kOffice(QStringLiteral("http://parlivo-office.test/rest/v1/tables"));

PHttpRequest request(QByteArray method, const QUrl &url, QByteArray body = {})
{
    PHttpRequest result;
    result.method = std::move(method);
    result.url = url;
    result.body = std::move(body);
    if (!result.body.isEmpty())
        result.setHeader("Content-Type", "application/json");
    return result;
}

QString userFor(PAuthenticatingProxy::Scheme scheme)
{
    return scheme == PAuthenticatingProxy::Scheme::Ntlm ? QStringLiteral("PARLIVO\\ana") : QStringLiteral("ana");
}

// Whatever sends a request through the proxy, as one of the layers above the exchange does.
enum class Layer { read, tunnelledRead, providerWithDefaultRetry, imageDownload, fourReadsAtOnce, refreshTimer };

// A proxy that never lets the owner's request through.
struct Refusing
{
    PAuthenticatingProxy::Scheme scheme;
    PAuthenticatingProxy::Asking asking;
    QString password; // the one the desktop gives; the proxy's is "secret"
};

bool refused(const std::exception_ptr &error)
{
    return PErrors::as<PHttpProxyRefusedException>(error) != nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Layer)
Q_DECLARE_METATYPE(Refusing)

// A proxy's refusal is final for everything automatic: whichever layer sends a request, a proxy that
// never accepts the owner's credentials sees one request's rounds (each refused round a failed
// sign-in of the owner's office account), the owner hears of it at once, and nothing sends those
// credentials to it again, through any client or network, until the owner asks. Other credentials
// or another proxy go through, and a proxy that accepts serves requests side by side as before.
class TestProxyRefusal : public QObject
{
    Q_OBJECT

private:
    // The test decides where proxies come from: none of the machine's proxy variables apply.
    std::optional<PTestProxies::NoEnvironment> m_environment;

private Q_SLOTS:
    void init()
    {
        m_environment.emplace();
        // Each test starts with no refusal remembered: a proxy of an earlier test may have had the
        // same port.
        PHttpProxyGate::ownerAsksAgain();
    }
    void cleanup() { m_environment.reset(); }

    void proxySeesOneRequestsRounds_data()
    {
        QTest::addColumn<Refusing>("refusing");
        QTest::addColumn<Layer>("layer");
        QTest::addColumn<int>("most"); // requests the proxy may see
        using Scheme = PAuthenticatingProxy::Scheme;
        using Asking = PAuthenticatingProxy::Asking;
        const int one = PHttpProxyGate::kMaxRequests;
        const QString right = QStringLiteral("secret");
        for (const auto &[name, scheme] : {std::pair{"Digest stale forever", Scheme::Digest},
                                          std::pair{"NTLM challenge after every answer", Scheme::Ntlm}}) {
            const Refusing proxy{scheme, Asking::afterEveryAnswer, right};
            QTest::addRow("%s, a read", name) << proxy << Layer::read << one;
            QTest::addRow("%s, a provider with the default retry", name) << proxy << Layer::providerWithDefaultRetry << one;
            QTest::addRow("%s, the image download", name) << proxy << Layer::imageDownload << one;
            QTest::addRow("%s, four reads at once", name) << proxy << Layer::fourReadsAtOnce << 2 * one;
            QTest::addRow("%s, the session's refresh over 10 s", name) << proxy << Layer::refreshTimer << one;
        }
        // Rounds count for the request, whatever its redirects: back to the same address, or a step
        // further each time (which once cost six rounds for each of the six addresses, 36).
        QTest::addRow("407 five times then a 307 back, again and again")
            << Refusing{Scheme::Digest, Asking::thenRedirect, right} << Layer::read << one;
        QTest::addRow("407 five times then a 307 onward, again and again")
            << Refusing{Scheme::Digest, Asking::thenRedirectOnward, right} << Layer::read << one;
        // The common refusal: a wrong password, which the proxy answers with 407 once more. libcurl
        // gives up there; the refusal is remembered at the end of that transfer.
        const QString wrong = QStringLiteral("wrong");
        for (const auto &[name, scheme, rounds] : {std::tuple{"Basic", Scheme::Basic, 2}, std::tuple{"Digest", Scheme::Digest, 2},
                                                  std::tuple{"NTLM", Scheme::Ntlm, 3}}) {
            const Refusing proxy{scheme, Asking::untilRight, wrong};
            QTest::addRow("%s, wrong password, a read", name) << proxy << Layer::read << rounds;
            QTest::addRow("%s, wrong password, a read through the tunnel", name) << proxy << Layer::tunnelledRead << rounds;
            QTest::addRow("%s, wrong password, a provider with the default retry", name)
                << proxy << Layer::providerWithDefaultRetry << rounds;
            QTest::addRow("%s, wrong password, four reads at once", name) << proxy << Layer::fourReadsAtOnce << rounds + 3;
            QTest::addRow("%s, wrong password, the session's refresh over 10 s", name) << proxy << Layer::refreshTimer << rounds;
        }
    }

    void proxySeesOneRequestsRounds()
    {
        QFETCH(Refusing, refusing);
        QFETCH(Layer, layer);
        QFETCH(int, most);
        const QString user = userFor(refusing.scheme);
        PAuthenticatingProxy proxy(refusing.scheme, user.toUtf8(), "secret", refusing.asking);
        const PHttpNetwork::Settings desktop = PTestProxies::desktop(proxy.server().port(), user, refusing.password);
        PHttpNetwork network(desktop);
        PDeadlineHttpClient client(8000ms, &network);

        QElapsedTimer clock;
        clock.start();
        switch (layer) {
        case Layer::read:
        case Layer::tunnelledRead: {
            QUrl url = kOffice;
            if (layer == Layer::tunnelledRead)
                url.setScheme(QStringLiteral("https"));
            P_AWAIT_FAILURE(error, client.send(request("GET", url)));
            QVERIFY2(refused(error), PTestWait::describe(error).constData());
            break;
        }
        case Layer::providerWithDefaultRetry: {
            int builds = 0;
            const FutureProvider<int> tables{"tables", [&client, &builds](Ref &) -> QCoro::Task<int> {
                                                 ++builds;
                                                 const PHttpResponse response = co_await client.send(request("GET", kOffice));
                                                 co_return response.statusCode;
                                             }};
            ProviderContainer container; // the real default retry
            P_AWAIT_FAILURE(error, container.future(tables));
            QVERIFY2(refused(error), PTestWait::describe(error).constData());
            QTest::qWait(300); // a fixed wait past the first retry's delay: no build starts in it
            QCOMPARE(builds, 1);
            QVERIFY(container.read(tables).hasError());
            QVERIFY(!container.read(tables).isLoading());
            break;
        }
        case Layer::imageDownload: {
            PBoundedHttpClient images(PBoundedHttpClient::Defaults{}, &network);
            P_AWAIT_FAILURE(error, images.get(QUrl(QStringLiteral("http://parlivo-office.test/logo.png"))));
            QVERIFY2(refused(error), PTestWait::describe(error).constData());
            break;
        }
        case Layer::fourReadsAtOnce: {
            std::vector<QCoro::Task<PHttpResponse>> reads;
            for (int i = 0; i < 4; ++i)
                reads.push_back(client.send(request("GET", kOffice.resolved(QUrl(QString::number(i))))));
            for (auto &read : reads) {
                P_AWAIT_FAILURE(error, std::move(read));
                QVERIFY2(refused(error), PTestWait::describe(error).constData());
            }
            break;
        }
        case Layer::refreshTimer: {
            qint64 now = 1'750'000'000'000;
            auto storage = std::make_shared<PFakeSecureStoragePlugin>();
            const QUrl backend(QStringLiteral("http://parlivo-office.test"));
            const QJsonObject session{{"access_token", "access-1"}, {"token_type", "bearer"}, {"expires_in", 3600},
                                      {"expires_at", now / 1000 + 10}, {"refresh_token", "refresh-1"},
                                      {"user", QJsonObject{{"id", "u1"}, {"aud", "authenticated"}, {"email", "ana@example.com"}}}};
            storage->set(PBackendClient::sessionStorageKey(backend),
                         QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
            PBackendClient::Options options =
                testBackendClientOptions(backend, std::make_shared<PDeadlineHttpClient>(2000ms, &network));
            options.sessionStorage = storage;
            options.autoRefreshToken = true;
            options.refreshTickInterval = 2ms;
            int clockReads = 0;
            options.clock = [&now, &clockReads] {
                ++clockReads;
                return now;
            };
            PBackendClient backendClient(options);
            P_AWAIT_DONE(backendClient.auth().initialize());
            QTRY_VERIFY(proxy.server().requestCount() > 0 && !backendClient.auth().isRefreshing());
            // Ten seconds of the session's clock, through every pause of its back-off.
            for (int step = 0; step < 100; ++step) {
                now += 100;
                // The refresh timer looks at this moment of the session's clock before it moves on.
                const int before = clockReads;
                QTRY_VERIFY(clockReads > before);
            }
            QTRY_VERIFY(!backendClient.auth().isRefreshing());
            QVERIFY(backendClient.auth().currentSession()); // a refused refresh keeps the session
            break;
        }
        }
        const qint64 took = clock.elapsed();
        const int seen = proxy.server().requestCount();
        QVERIFY(seen > 0); // it was asked, and refused
        QVERIFY2(seen <= most, qPrintable(QStringLiteral("the proxy saw %1 requests").arg(seen)));
        QCOMPARE(proxy.passedOn(), 0);
        if (layer != Layer::refreshTimer) {
            // The owner is told at once, not after the retries' pauses.
            QVERIFY2(took < 2000, qPrintable(QStringLiteral("told after %1 ms").arg(took)));
        }

        // Remembered: a later read, from another client over another network, sends nothing.
        PHttpNetwork otherNetwork(desktop);
        PDeadlineHttpClient otherClient(5000ms, &otherNetwork);
        P_AWAIT_FAILURE(later, otherClient.send(request("GET", kOffice.resolved(QUrl(QStringLiteral("later"))))));
        QVERIFY2(refused(later), PTestWait::describe(later).constData());
        QCOMPARE(proxy.server().requestCount(), seen);
    }

    // After a refusal, nothing automatic sends those credentials to that proxy again: a read to
    // another host, from another client over another network, fails at once as refused. Other
    // credentials, or another proxy, go through; and when the owner asks again, the proxy is tried
    // once more, bounded as ever.
    void refusalIsRememberedUntilTheOwnerAsks()
    {
        const QString user = userFor(PAuthenticatingProxy::Scheme::Ntlm);
        PAuthenticatingProxy proxy(PAuthenticatingProxy::Scheme::Ntlm, user.toUtf8(), "secret",
                                   PAuthenticatingProxy::Asking::afterEveryAnswer);
        PHttpNetwork network(PTestProxies::desktop(proxy.server().port(), user, QStringLiteral("secret")));
        PDeadlineHttpClient client(5000ms, &network);
        P_AWAIT_FAILURE(first, client.send(request("POST", kOffice, R"({"label":"T1"})")));
        QVERIFY(refused(first));
        const int seen = proxy.server().requestCount();
        QVERIFY(seen > 0 && seen <= PHttpProxyGate::kMaxRequests);

        PHttpNetwork otherNetwork(PTestProxies::desktop(proxy.server().port(), user, QStringLiteral("secret")));
        PBoundedHttpClient otherClient(PBoundedHttpClient::Defaults{}, &otherNetwork);
        P_AWAIT_FAILURE(again, client.send(request("GET", kOffice)));
        P_AWAIT_FAILURE(elsewhere, otherClient.send("GET", QUrl(QStringLiteral("http://elsewhere.test/x")), 5000ms));
        QVERIFY(refused(again));
        QVERIFY(refused(elsewhere));
        QCOMPARE(proxy.server().requestCount(), seen);

        // Other credentials are another proxy to the client: they go through (and are refused in turn).
        PHttpNetwork newCredentials(PTestProxies::desktop(proxy.server().port(), user, QStringLiteral("new-secret")));
        PDeadlineHttpClient withNewCredentials(5000ms, &newCredentials);
        P_AWAIT_FAILURE(tried, withNewCredentials.send(request("GET", kOffice)));
        QVERIFY(refused(tried));
        QVERIFY(proxy.server().requestCount() > seen);

        // Another proxy, one that accepts.
        PAuthenticatingProxy accepting(PAuthenticatingProxy::Scheme::Ntlm, user.toUtf8(), "secret");
        PHttpNetwork otherProxy(PTestProxies::desktop(accepting.server().port(), user, QStringLiteral("secret")));
        PDeadlineHttpClient throughAccepting(5000ms, &otherProxy);
        P_AWAIT(passed, throughAccepting.send(request("GET", kOffice)));
        QCOMPARE(passed.body, QByteArray("\"via the proxy\""));

        // The owner asks again: one more round, bounded, and then it is remembered again.
        const int before = proxy.server().requestCount();
        PHttpProxyGate::ownerAsksAgain();
        P_AWAIT_FAILURE(asked, client.send(request("GET", kOffice)));
        QVERIFY(refused(asked));
        const int tried2 = proxy.server().requestCount() - before;
        QVERIFY2(tried2 > 0 && tried2 <= PHttpProxyGate::kMaxRequests, qPrintable(QString::number(tried2)));
        P_AWAIT_FAILURE(automatic, client.send(request("GET", kOffice)));
        QVERIFY(refused(automatic));
        QCOMPARE(proxy.server().requestCount(), before + tried2);
    }

    // A proxy that accepts serves requests side by side as before: while it has let none through,
    // one request tries the credentials and the others wait for it, then go.
    void acceptingProxyServesReadsAtOnce_data()
    {
        QTest::addColumn<PAuthenticatingProxy::Scheme>("scheme");
        QTest::newRow("Basic") << PAuthenticatingProxy::Scheme::Basic;
        QTest::newRow("Digest") << PAuthenticatingProxy::Scheme::Digest;
        QTest::newRow("NTLM") << PAuthenticatingProxy::Scheme::Ntlm;
    }

    void acceptingProxyServesReadsAtOnce()
    {
        QFETCH(PAuthenticatingProxy::Scheme, scheme);
        const QString user = userFor(scheme);
        PAuthenticatingProxy proxy(scheme, user.toUtf8(), "secret");
        PHttpNetwork network(PTestProxies::desktop(proxy.server().port(), user, QStringLiteral("secret")));
        PDeadlineHttpClient client(5000ms, &network);
        for (int round = 0; round < 2; ++round) {
            std::vector<QCoro::Task<PHttpResponse>> reads;
            for (int i = 0; i < 4; ++i)
                reads.push_back(client.send(request(i % 2 ? "POST" : "GET", kOffice, i % 2 ? R"({"label":"T"})" : "")));
            for (auto &read : reads) {
                P_AWAIT(response, std::move(read));
                QCOMPARE(response.body, QByteArray("\"via the proxy\""));
            }
        }
        QCOMPARE(proxy.passedOn(), 8);
    }

    // A proxy that accepts carries a request across its origin's redirects within the request's
    // share of rounds: libcurl starts each address afresh (and a redirect's connection is not
    // kept), so the proxy asks for each, two requests an address for Basic and Digest, three for NTLM.
    void acceptingProxyCarriesRedirects_data()
    {
        QTest::addColumn<PAuthenticatingProxy::Scheme>("scheme");
        QTest::addColumn<int>("redirects");
        QTest::addColumn<int>("seen"); // requests at the proxy
        QTest::newRow("Basic, one redirect") << PAuthenticatingProxy::Scheme::Basic << 1 << 4;
        QTest::newRow("Basic, two redirects") << PAuthenticatingProxy::Scheme::Basic << 2 << 6;
        QTest::newRow("Digest, one redirect") << PAuthenticatingProxy::Scheme::Digest << 1 << 4;
        QTest::newRow("Digest, two redirects") << PAuthenticatingProxy::Scheme::Digest << 2 << 6;
        QTest::newRow("NTLM, one redirect") << PAuthenticatingProxy::Scheme::Ntlm << 1 << 6;
    }

    void acceptingProxyCarriesRedirects()
    {
        QFETCH(PAuthenticatingProxy::Scheme, scheme);
        QFETCH(int, redirects);
        QFETCH(int, seen);
        const QString user = userFor(scheme);
        PAuthenticatingProxy proxy(scheme, user.toUtf8(), "secret");
        proxy.redirectFirst(redirects);
        PHttpNetwork network(PTestProxies::desktop(proxy.server().port(), user, QStringLiteral("secret")));
        PDeadlineHttpClient client(5000ms, &network);
        P_AWAIT(response, client.send(request("GET", kOffice)));
        QCOMPARE(response.body, QByteArray("\"via the proxy\""));
        QCOMPARE(proxy.passedOn(), redirects + 1);
        QCOMPARE(proxy.server().requestCount(), seen);
    }

    // A 407 that no proxy sent (there is none on the way) is the origin's answer: returned as such,
    // sent once, and remembered nowhere.
    void originsOwn407IsAnAnswer()
    {
        PScriptedHttpServer origin;
        origin.setDefaultReply(PScriptedReply::json(407, R"({"why":"origin"})", {{"Proxy-Authenticate", "Basic realm=\"x\""}}));
        PHttpNetwork network;
        PDeadlineHttpClient client(5000ms, &network);
        for (int i = 1; i <= 2; ++i) {
            P_AWAIT(response, client.send(request("POST", origin.url(QStringLiteral("/rest/v1/tables")), R"({"a":1})")));
            QCOMPARE(response.statusCode, 407);
            QCOMPARE(response.body, QByteArray(R"({"why":"origin"})"));
            QCOMPARE(origin.requestCount(), i);
        }
    }
};

P_TEST_GUILESS_MAIN(TestProxyRefusal)
#include "test_proxy_refusal.moc"
