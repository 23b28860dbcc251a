#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_network.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/authenticating_proxy.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_proxies.h"
#include "tests/support/test_wait.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTest>

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

PHttpRequest proxiedRequest(QByteArray method, QUrl url, QByteArray body = {})
{
    PHttpRequest result;
    result.method = std::move(method);
    result.url = std::move(url);
    result.body = std::move(body);
    if (!result.body.isEmpty())
        result.setHeader("Content-Type", "application/json");
    return result;
}

// Every message logged while it lives (Qt's handler and the categories' alike), then the handler
// that was there before.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_lines.append(message);
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// The network under the HTTP clients, as far as its own rules go: which proxy a request takes and
// how it answers a proxy's request for credentials, and the libcurl it needs.
class TestHttpNetwork : public QObject
{
    Q_OBJECT

private:
    // The test decides where proxies come from: none of the machine's proxy variables apply.
    std::optional<PTestProxies::NoEnvironment> m_environment;

private Q_SLOTS:
    void init() { m_environment.emplace(); }
    void cleanup() { m_environment.reset(); }

    // An office proxy that asks for credentials gets the desktop's user and password, in the
    // scheme it asks for: never before it asks, and never in the clear when it offers better. A
    // request that changes data reaches the origin once all the same (the sends the proxy refused
    // with 407 went no further).
    void proxyCredentialsInTheSchemeAsked_data()
    {
        QTest::addColumn<PAuthenticatingProxy::Scheme>("scheme");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("user");
        // A password with the characters a URL would carry encoded, or take for an encoding.
        const QString password = QStringLiteral("s3cr%41t:@/ x");
        QTest::newRow("Digest, GET") << PAuthenticatingProxy::Scheme::Digest << QByteArray("GET") << QStringLiteral("ana");
        QTest::newRow("Digest, POST") << PAuthenticatingProxy::Scheme::Digest << QByteArray("POST") << QStringLiteral("ana");
        QTest::newRow("NTLM, GET") << PAuthenticatingProxy::Scheme::Ntlm << QByteArray("GET") << QStringLiteral("PARLIVO\\ana");
        QTest::newRow("NTLM, POST") << PAuthenticatingProxy::Scheme::Ntlm << QByteArray("POST") << QStringLiteral("PARLIVO\\ana");
        QTest::newRow("Basic alone, GET") << PAuthenticatingProxy::Scheme::Basic << QByteArray("GET") << QStringLiteral("ana");
        QTest::newRow("Digest or Basic, POST") << PAuthenticatingProxy::Scheme::DigestOrBasic << QByteArray("POST")
                                               << QStringLiteral("ana");
        // Offered beside NTLM (as office proxies do), Negotiate, which would need a Kerberos ticket
        // of the session, is passed over for NTLM and the password.
        QTest::newRow("Negotiate or NTLM, GET") << PAuthenticatingProxy::Scheme::NegotiateOrNtlm << QByteArray("GET")
                                                << QStringLiteral("PARLIVO\\ana");
    }

    void proxyCredentialsInTheSchemeAsked()
    {
        QFETCH(PAuthenticatingProxy::Scheme, scheme);
        QFETCH(QByteArray, method);
        QFETCH(QString, user);
        const QString password = QStringLiteral("s3cr%41t:@/ x");
        PAuthenticatingProxy proxy(scheme, user.toUtf8(), password.toUtf8());
        PHttpNetwork network(PTestProxies::desktop(proxy.server().port(), user, password));
        PDeadlineHttpClient client(3000ms, &network);

        const QByteArray body = method == "POST" ? QByteArray(R"({"name":"Terrace"})") : QByteArray();
        P_AWAIT(response, client.send(proxiedRequest(method, QUrl(QStringLiteral("http://parlivo-office.test/rest/v1/tables")), body)));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.body, QByteArray("\"via the proxy\""));
        QCOMPARE(proxy.passedOn(), 1);
        const QList<PRecordedRequest> asked = proxy.server().requests();
        QVERIFY(asked.size() >= 2);
        QVERIFY2(!asked.first().hasHeader("Proxy-Authorization"), "credentials sent before the proxy asked");
        QCOMPARE(asked.last().target, QByteArray("http://parlivo-office.test/rest/v1/tables"));
        QCOMPARE(asked.last().body, body);
        QVERIFY(!proxy.sawBasicWhenOfferedMore());
    }

    // The proxy URL of the environment carries its own credentials, which are answered the same way.
    void environmentProxyCredentials()
    {
        PAuthenticatingProxy proxy(PAuthenticatingProxy::Scheme::Digest, "ana", "secret");
        QUrl proxyUrl = proxy.server().url();
        proxyUrl.setUserName(QStringLiteral("ana"));
        proxyUrl.setPassword(QStringLiteral("secret"));
        const PScopedEnvironmentVariable http("http_proxy", proxyUrl.toEncoded());
        PHttpNetwork network;
        PDeadlineHttpClient client(3000ms, &network);
        P_AWAIT(response, client.send(proxiedRequest("GET", QUrl(QStringLiteral("http://parlivo-office.test/rest/v1/tables")))));
        QCOMPARE(response.body, QByteArray("\"via the proxy\""));
        QCOMPARE(proxy.passedOn(), 1);
    }

    // A proxy that goes on asking once libcurl answered what it could (a wrong password, or no
    // credentials at all) refused the request: it fails as such, not as a connection that failed,
    // for a tunnel (https) as for a proxied request (http).
    void proxyThatKeepsAskingRefuses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("asked"); // requests the proxy sees
        QTest::newRow("tunnel, wrong password") << QStringLiteral("https://parlivo-office.test/rest/v1/tables")
                                                << QStringLiteral("wrong") << 2;
        QTest::newRow("tunnel, no credentials") << QStringLiteral("https://parlivo-office.test/rest/v1/tables") << QString() << 1;
        QTest::newRow("request, wrong password") << QStringLiteral("http://parlivo-office.test/rest/v1/tables")
                                                 << QStringLiteral("wrong") << 2;
        QTest::newRow("request, no credentials") << QStringLiteral("http://parlivo-office.test/rest/v1/tables") << QString() << 1;
    }

    void proxyThatKeepsAskingRefuses()
    {
        QFETCH(QString, url);
        QFETCH(QString, password);
        QFETCH(int, asked);
        PAuthenticatingProxy proxy(PAuthenticatingProxy::Scheme::Digest, "ana", "secret");
        PHttpNetwork network(PTestProxies::desktop(proxy.server().port(), password.isEmpty() ? QString() : QStringLiteral("ana"), password));
        PDeadlineHttpClient client(3000ms, &network);
        P_AWAIT_FAILURE(error, client.send(proxiedRequest("POST", QUrl(url), R"({"name":"Terrace"})")));
        QVERIFY2(PErrors::as<PHttpProxyRefusedException>(error), qPrintable(PErrors::text(error)));
        QVERIFY(!PErrors::asPException(error)->isSocketException());
        QCOMPARE(proxy.server().requestCount(), asked);
        QCOMPARE(proxy.passedOn(), 0);
        if (asked == 2)
            QVERIFY(proxy.server().lastRequest().header("Proxy-Authorization").startsWith("Digest "));
    }

    // A proxy that asks again after every answer (each Digest attempt's nonce gone stale, a new NTLM
    // challenge after each authenticate message, a 407 whatever comes) is left after a few rounds:
    // it sees a handful of requests for one of ours (the first, without credentials, counted), a
    // body no more often, and nothing passes it. The request fails at once as refused by the proxy,
    // not as a network that failed. An office proxy checks NTLM against the owner's domain account,
    // which a burst of failed rounds can lock.
    void proxyThatAsksAfterEveryAnswerIsLeft_data()
    {
        QTest::addColumn<PAuthenticatingProxy::Scheme>("scheme");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("asked"); // requests the proxy sees
        const QString request = QStringLiteral("http://parlivo-office.test/rest/v1/tables");
        const QString tunnel = QStringLiteral("https://parlivo-office.test/rest/v1/tables");
        const int most = 6; // a few rounds, as a working scheme takes (NTLM three), never a burst
        struct Proxy
        {
            const char *name;
            PAuthenticatingProxy::Scheme scheme;
            int asked;
        };
        // Basic: libcurl itself gives up once the password it sent was refused.
        for (const Proxy &proxy : {Proxy{"Digest stale forever", PAuthenticatingProxy::Scheme::Digest, most},
                                   Proxy{"NTLM challenge after every answer", PAuthenticatingProxy::Scheme::Ntlm, most},
                                   Proxy{"407 forever", PAuthenticatingProxy::Scheme::Basic, 2}}) {
            QTest::addRow("%s, GET", proxy.name) << proxy.scheme << QByteArray("GET") << request << proxy.asked;
            QTest::addRow("%s, POST", proxy.name) << proxy.scheme << QByteArray("POST") << request << proxy.asked;
            QTest::addRow("%s, tunnel", proxy.name) << proxy.scheme << QByteArray("POST") << tunnel << proxy.asked;
        }
    }

    void proxyThatAsksAfterEveryAnswerIsLeft()
    {
        QFETCH(PAuthenticatingProxy::Scheme, scheme);
        QFETCH(QByteArray, method);
        QFETCH(QString, url);
        QFETCH(int, asked);
        const QString user = scheme == PAuthenticatingProxy::Scheme::Ntlm ? QStringLiteral("PARLIVO\\ana") : QStringLiteral("ana");
        PAuthenticatingProxy proxy(scheme, user.toUtf8(), "secret", PAuthenticatingProxy::Asking::afterEveryAnswer);
        PHttpNetwork network(PTestProxies::desktop(proxy.server().port(), user, QStringLiteral("secret")));
        constexpr auto deadline = 5000ms;
        PDeadlineHttpClient client(deadline, &network);
        const QByteArray body = method == "POST" ? QByteArray(R"({"name":"Terrace"})") : QByteArray();

        QElapsedTimer clock;
        clock.start();
        P_AWAIT_FAILURE(error, client.send(proxiedRequest(method, QUrl(url), body)));
        const qint64 took = clock.elapsed();
        QVERIFY2(PErrors::as<PHttpProxyRefusedException>(error), PTestWait::describe(error).constData());
        QVERIFY(!PErrors::asPException(error)->isSocketException());
        QCOMPARE(proxy.server().requestCount(), asked);
        QCOMPARE(proxy.passedOn(), 0); // nothing reached the server behind it
        QVERIFY2(took < deadline.count() / 5, qPrintable(QStringLiteral("failed after %1 ms").arg(took)));
    }

    // An exception list alone (no_proxy or NO_PROXY) keeps the desktop's proxy for every host it
    // does not name; the hosts it names, and their subdomains, go direct, as libcurl reads the list.
    void loneNoProxyKeepsTheDesktopProxy_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("directHost");
        QTest::newRow("no_proxy, the name") << QByteArray("no_proxy") << QByteArray("parlivo-direct.test")
                                            << QStringLiteral("parlivo-direct.test");
        QTest::newRow("NO_PROXY, a subdomain") << QByteArray("NO_PROXY") << QByteArray("intranet.example, parlivo-direct.test")
                                               << QStringLiteral("api.parlivo-direct.test");
        QTest::newRow("no_proxy, a leading dot") << QByteArray("no_proxy") << QByteArray(".parlivo-direct.test")
                                                 << QStringLiteral("api.parlivo-direct.test");
    }

    void loneNoProxyKeepsTheDesktopProxy()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, list);
        QFETCH(QString, directHost);
        PScriptedHttpServer proxy;
        proxy.setDefaultReply(PScriptedReply::json(200, "\"via the proxy\""));
        PScriptedHttpServer origin;
        origin.setDefaultReply(PScriptedReply::json(200, "\"direct\""));
        const PScopedEnvironmentVariable exceptions(variable.constData(), list);
        PHttpNetwork::Settings settings = PTestProxies::desktop(proxy.port());
        settings.resolve = {QStringLiteral("%1:%2:127.0.0.1").arg(directHost).arg(origin.port())};
        PHttpNetwork network(settings);
        PDeadlineHttpClient client(3000ms, &network);

        P_AWAIT(proxied, client.send(proxiedRequest("GET", QUrl(QStringLiteral("http://parlivo-elsewhere.test/rest/v1/x")))));
        QCOMPARE(proxied.body, QByteArray("\"via the proxy\""));
        QCOMPARE(proxy.requestCount(), 1);
        QCOMPARE(proxy.lastRequest().target, QByteArray("http://parlivo-elsewhere.test/rest/v1/x"));

        P_AWAIT(direct, client.send(proxiedRequest("GET", QUrl(QStringLiteral("http://%1:%2/rest/v1/x").arg(directHost).arg(origin.port())))));
        QCOMPARE(direct.body, QByteArray("\"direct\""));
        QCOMPARE(origin.requestCount(), 1);
        QCOMPARE(proxy.requestCount(), 1);
    }

    // A proxy address libcurl cannot use, a request's URL with credentials: what the failure says
    // (its text, which the log and the crash report take, its message, what(), its URL) and what is
    // logged meanwhile hold neither the user nor the password, whatever the shape of the address.
    void noCredentialsInWhatAFailureSays_data()
    {
        QTest::addColumn<QByteArray>("variable"); // a proxy variable set to `proxy`, or none
        QTest::addColumn<QByteArray>("proxy");
        QTest::addColumn<QString>("desktopHost"); // the desktop's proxy host (with user and password), or none
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("secrets");
        const QString office = QStringLiteral("http://parlivo-office.test/rest/v1/tables");
        const QString tunnelled = QStringLiteral("https://parlivo-office.test/rest/v1/tables");
        const QStringList ours{QStringLiteral("ana.user"), QStringLiteral("s3cr3t-pw")};
        QTest::newRow("not a port") << QByteArray("http_proxy") << QByteArray("http://ana.user:s3cr3t-pw@proxy.test:notaport")
                                    << QString() << office << ours;
        QTest::newRow("not a port, tunnel") << QByteArray("https_proxy") << QByteArray("http://ana.user:s3cr3t-pw@proxy.test:notaport")
                                            << QString() << tunnelled << ours;
        QTest::newRow("an unknown scheme") << QByteArray("http_proxy") << QByteArray("foo://ana.user:s3cr3t-pw@proxy.test:1")
                                           << QString() << office << ours;
        QTest::newRow("a space in the host") << QByteArray("http_proxy") << QByteArray("http://ana.user:s3cr3t-pw@pro xy.test:1")
                                             << QString() << office << ours;
        QTest::newRow("no scheme") << QByteArray("all_proxy") << QByteArray("ana.user:s3cr3t-pw@proxy.test:notaport")
                                   << QString() << office << ours;
        QTest::newRow("a slash in the password") << QByteArray("http_proxy") << QByteArray("http://ana.user:s3cr/3t-pw@proxy.test:1")
                                                 << QString() << office << QStringList{QStringLiteral("ana.user"), QStringLiteral("s3cr/3t-pw")};
        QTest::newRow("a space in the password") << QByteArray("http_proxy") << QByteArray("http://ana.user:s3cr 3t-pw@proxy.test:x")
                                                 << QString() << office << QStringList{QStringLiteral("ana.user"), QStringLiteral("s3cr 3t-pw")};
        QTest::newRow("an encoded password, no closing bracket")
            << QByteArray("http_proxy") << QByteArray("http://ana.user:s3cr%403t-pw@[::1:1") << QString() << office
            << QStringList{QStringLiteral("ana.user"), QStringLiteral("s3cr%403t-pw")};
        QTest::newRow("the desktop's, a space in the host") << QByteArray() << QByteArray() << QStringLiteral("pro xy.test")
                                                            << office << ours;
        QTest::newRow("a request's URL, refused") << QByteArray() << QByteArray() << QString()
                                                  << QStringLiteral("http://ana.user:s3cr3t-pw@127.0.0.1:1/rest/v1/tables") << ours;
        // %1: a server that holds its answer past the deadline.
        QTest::newRow("a request's URL, timed out") << QByteArray() << QByteArray() << QString()
                                                    << QStringLiteral("http://ana.user:s3cr3t-pw@127.0.0.1:%1/rest/v1/tables") << ours;
    }

    void noCredentialsInWhatAFailureSays()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, proxy);
        QFETCH(QString, desktopHost);
        QFETCH(QString, url);
        QFETCH(QStringList, secrets);
        std::optional<PScopedEnvironmentVariable> environment;
        if (!variable.isEmpty())
            environment.emplace(variable.constData(), proxy);
        PHttpNetwork::Settings settings;
        if (!desktopHost.isEmpty()) {
            settings.desktopProxies = [desktopHost](const QNetworkProxyQuery &) {
                return QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::HttpProxy, desktopHost, 3128,
                                                          QStringLiteral("ana.user"), QStringLiteral("s3cr3t-pw"))};
            };
        }
        PScriptedHttpServer holding;
        PScriptedReply held = PScriptedReply::json(200, "[]");
        held.holdUntilReleased = true;
        holding.setDefaultReply(held);
        const bool holds = url.contains(QLatin1String("%1"));
        if (holds)
            url = url.arg(holding.port());
        PHttpNetwork network(settings);
        PDeadlineHttpClient client(holds ? 300ms : 3000ms, &network);
        const LogCapture log;
        P_AWAIT_FAILURE(error, client.send(proxiedRequest("GET", QUrl(url))));

        QStringList said{PErrors::text(error)};
        const PException *failure = PErrors::asPException(error);
        QVERIFY2(failure, qPrintable(PErrors::text(error)));
        said << failure->message() << QString::fromUtf8(failure->what());
        if (const auto *client = dynamic_cast<const PClientException *>(failure))
            said << client->url().toString();
        said += log.lines();
        for (const QString &text : std::as_const(said)) {
            for (const QString &secret : std::as_const(secrets))
                QVERIFY2(!text.contains(secret), qPrintable(text));
        }
        // Still a failure that names what went wrong.
        QVERIFY2(!failure->message().isEmpty(), qPrintable(PErrors::text(error)));
        qDebug().noquote() << PErrors::text(error);
    }

    // The switch that keeps a connection out of the pool after an answer without a body is checked
    // as the others are: refused, the request fails (its answer came, but nothing vouches for what
    // follows it on the connection), the connection is not kept, and the next request goes over a
    // new one.
    void refusedReuseSwitchFailsTheRequest()
    {
        PScriptedHttpServer server;
        server.route("DELETE", QStringLiteral("/rest/v1/tables"), [](const PRecordedRequest &) {
            return PScriptedReply::json(204, {});
        });
        server.setDefaultReply(PScriptedReply::json(200, "[]"));
        PHttpNetwork::Settings settings;
        bool refuse = true;
        settings.optionResult = [&refuse](const char *name, int result) {
            return refuse && qstrcmp(name, "CURLOPT_FORBID_REUSE") == 0 ? int(CURLE_UNKNOWN_OPTION) : result;
        };
        PHttpNetwork network(settings);
        PDeadlineHttpClient client(3000ms, &network);

        P_AWAIT_FAILURE(error, client.send(proxiedRequest("DELETE", server.url(QStringLiteral("/rest/v1/tables")))));
        QVERIFY2(PErrors::as<PUnsupportedError>(error), PTestWait::describe(error).constData());
        QVERIFY2(PErrors::text(error).contains(QLatin1String("CURLOPT_FORBID_REUSE")), qPrintable(PErrors::text(error)));
        // The request went out (the server answered it): the failure does not say it was never sent.
        QVERIFY2(PErrors::text(error).contains(QLatin1String("the request was sent")), qPrintable(PErrors::text(error)));
        QCOMPARE(server.requestCount(), 1);

        refuse = false;
        P_AWAIT(next, client.send(proxiedRequest("GET", server.url(QStringLiteral("/rest/v1/tables")))));
        QCOMPARE(next.statusCode, 200);
        QCOMPARE(server.requestCount(), 2);
        QVERIFY(server.requests().at(1).connectionId != server.requests().at(0).connectionId);
    }

    // The libcurl this process runs with carries the safety rules; an older one would not.
    void libcurlOfThisMachineCarriesTheRules()
    {
        PHttpNetwork::checkLibcurl(); // throws when it does not
        PHttpNetwork network;
        QCOMPARE(PHttpNetwork::kMinLibcurlVersion, 0x075500u);
        QVERIFY(LIBCURL_VERSION_NUM >= PHttpNetwork::kMinLibcurlVersion); // the headers built against
        QCOMPARE(PHttpNetwork::libcurlShortcoming(0x075500, QStringLiteral("7.85.0")), QString());
        const QString old = PHttpNetwork::libcurlShortcoming(0x075400, QStringLiteral("7.84.0"));
        QVERIFY2(old.contains(QLatin1String("7.84.0")) && old.contains(QLatin1String("7.85.0")), qPrintable(old));
        QVERIFY(!PHttpNetwork::libcurlShortcoming(0x074f00, QStringLiteral("7.79.0")).isEmpty());
    }

    // An option a safety rule rests on that libcurl refuses stops the request before anything is
    // sent, with a failure that names it.
    void refusedSafetyOptionSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<int>("answer");
        QTest::newRow("pre-request callback") << QByteArray("CURLOPT_PREREQFUNCTION") << int(CURLE_UNKNOWN_OPTION);
        QTest::newRow("protocols") << QByteArray("CURLOPT_PROTOCOLS_STR") << int(CURLE_UNKNOWN_OPTION);
        QTest::newRow("own CA") << QByteArray("CURLOPT_CAINFO_BLOB") << int(CURLE_NOT_BUILT_IN);
        QTest::newRow("peer verification") << QByteArray("CURLOPT_SSL_VERIFYPEER") << int(CURLE_NOT_BUILT_IN);
        QTest::newRow("fresh connection") << QByteArray("CURLOPT_FRESH_CONNECT") << int(CURLE_UNKNOWN_OPTION);
        QTest::newRow("body cap") << QByteArray("CURLOPT_WRITEFUNCTION") << int(CURLE_UNKNOWN_OPTION);
        QTest::newRow("proxy schemes") << QByteArray("CURLOPT_PROXYAUTH") << int(CURLE_NOT_BUILT_IN);
    }

    void refusedSafetyOptionSendsNothing()
    {
        QFETCH(QByteArray, option);
        QFETCH(int, answer);
        PScriptedHttpServer server;
        server.setDefaultReply(PScriptedReply::json(201, "[]"));
        PHttpNetwork::Settings settings;
        settings.caCertificates = "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";
        QByteArrayList asked;
        settings.optionResult = [&option, &asked, answer](const char *name, int result) {
            asked.append(name);
            return name == option ? answer : result;
        };
        PHttpNetwork network(settings);
        QStringList sent;
        connect(&network, &PHttpNetwork::requestSent, this, [&sent](const QUrl &url) { sent.append(url.path()); });
        PDeadlineHttpClient client(3000ms, &network);
        P_AWAIT_FAILURE(error, client.send(proxiedRequest("POST", server.url(QStringLiteral("/rest/v1/tables")), R"({"name":"Terrace"})")));
        QVERIFY2(PErrors::as<PUnsupportedError>(error), qPrintable(PErrors::text(error)));
        QVERIFY2(PErrors::text(error).contains(QString::fromLatin1(option)), qPrintable(PErrors::text(error)));
        QVERIFY(asked.contains(option));
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(sent.isEmpty());
        QCOMPARE(network.connectionCount(), 0);

        // Taken again, the option lets the next request go.
        option.clear();
        P_AWAIT(response, client.send(proxiedRequest("POST", server.url(QStringLiteral("/rest/v1/tables")), R"({"name":"Terrace"})")));
        QCOMPARE(response.statusCode, 201);
        QCOMPARE(server.requestCount(), 1);
    }
};

P_TEST_GUILESS_MAIN(TestHttpNetwork)
#include "test_http_network.moc"
