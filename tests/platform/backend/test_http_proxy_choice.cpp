#include "platform/backend/http_proxy_choice.h"
#include "support/test_main.h"
#include "tests/support/test_proxies.h"

#include <QNetworkProxy>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

// A desktop without a proxy, and one that has not answered yet.
const PHttpProxyChoice::KnownDesktopProxy noDesktopProxy = [](const QUrl &) { return std::optional<QByteArray>(QByteArray()); };
const PHttpProxyChoice::KnownDesktopProxy unanswered = [](const QUrl &) { return std::optional<QByteArray>(); };

} // namespace

// Which proxy a request takes, decided by the client itself (libcurl is told the result): the
// environment's variables as libcurl reads them, the desktop's proxy otherwise, and the exception
// list for both.
class TestHttpProxyChoice : public QObject
{
    Q_OBJECT

private:
    // Every proxy variable, removed for a test and put back after it: a test sets them with qputenv.
    std::optional<PTestProxies::NoEnvironment> m_environment;

private Q_SLOTS:
    void init() { m_environment.emplace(); }
    void cleanup() { m_environment.reset(); }

    void exceptionList_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("direct");
        QTest::newRow("the name") << "api.example" << QByteArray("api.example") << true;
        QTest::newRow("a subdomain") << "www.api.example" << QByteArray("api.example") << true;
        QTest::newRow("a leading dot") << "www.api.example" << QByteArray(".api.example") << true;
        QTest::newRow("the name itself, a leading dot") << "api.example" << QByteArray(".api.example") << true;
        QTest::newRow("case and trailing dots") << "WWW.Api.Example." << QByteArray("api.example.") << true;
        QTest::newRow("not a suffix of a label") << "notapi.example" << QByteArray("api.example") << false;
        QTest::newRow("a longer entry") << "example" << QByteArray("api.example") << false;
        QTest::newRow("commas and blanks") << "b.test" << QByteArray(" a.test ,,\tb.test , c.test") << true;
        QTest::newRow("blanks alone") << "c.test" << QByteArray("a.test b.test c.test") << true;
        QTest::newRow("an asterisk alone") << "any.test" << QByteArray("*") << true;
        QTest::newRow("an asterisk in a list") << "any.test" << QByteArray("a.test,*") << false;
        QTest::newRow("an empty list") << "any.test" << QByteArray("") << false;
        QTest::newRow("an IPv4 address") << "10.1.2.3" << QByteArray("10.1.2.3") << true;
        QTest::newRow("an IPv4 network") << "10.1.2.3" << QByteArray("10.0.0.0/8") << true;
        QTest::newRow("outside the network") << "11.1.2.3" << QByteArray("10.0.0.0/8") << false;
        QTest::newRow("a name entry for an address") << "10.1.2.3" << QByteArray("example.test") << false;
        QTest::newRow("an IPv6 network") << "2001:db8::5" << QByteArray("2001:db8::/32") << true;
        QTest::newRow("an IPv6 address") << "2001:db8::5" << QByteArray("2001:db8::6") << false;
        QTest::newRow("a prefix too long") << "10.1.2.3" << QByteArray("10.1.2.3/33") << false;
    }

    void exceptionList()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, list);
        QFETCH(bool, direct);
        QCOMPARE(PHttpProxyChoice::bypasses(host, list), direct);
    }

    // libcurl's reading: <scheme>_proxy, its upper case (never HTTP_PROXY, which a CGI program's
    // request may set), then all_proxy and ALL_PROXY; one that is set but empty counts as not set.
    void environmentProxy_data()
    {
        QTest::addColumn<QByteArrayList>("variables"); // name=value pairs
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QByteArray>("proxy");
        QTest::newRow("https_proxy") << QByteArrayList{"https_proxy=http://a:1", "all_proxy=http://b:2"} << "https"
                                     << QByteArray("http://a:1");
        QTest::newRow("HTTPS_PROXY") << QByteArrayList{"HTTPS_PROXY=http://a:1"} << "https" << QByteArray("http://a:1");
        QTest::newRow("never HTTP_PROXY") << QByteArrayList{"HTTP_PROXY=http://a:1"} << "http" << QByteArray();
        QTest::newRow("http_proxy not for https") << QByteArrayList{"http_proxy=http://a:1"} << "https" << QByteArray();
        QTest::newRow("all_proxy") << QByteArrayList{"all_proxy=http://b:2", "ALL_PROXY=http://c:3"} << "http"
                                   << QByteArray("http://b:2");
        QTest::newRow("ALL_PROXY") << QByteArrayList{"ALL_PROXY=http://c:3"} << "https" << QByteArray("http://c:3");
        QTest::newRow("set but empty: the next in line") << QByteArrayList{"https_proxy=", "all_proxy=http://b:2"} << "https"
                                                         << QByteArray("http://b:2");
        QTest::newRow("set but empty alone: none") << QByteArrayList{"https_proxy="} << "https" << QByteArray();
    }

    void environmentProxy()
    {
        QFETCH(QByteArrayList, variables);
        QFETCH(QString, scheme);
        QFETCH(QByteArray, proxy);
        for (const QByteArray &variable : std::as_const(variables)) {
            const qsizetype equals = variable.indexOf('=');
            qputenv(variable.left(equals).constData(), variable.mid(equals + 1));
        }
        QCOMPARE(PHttpProxyChoice::environmentProxy(scheme), proxy);
    }

    // The environment read side by side with the curl tool of the same libcurl (7.88.1): each row is
    // what `curl -v` did with these variables, through a proxy on loopback or direct (the hosts are
    // names of .invalid, addresses of TEST-NET and 2001:db8::/32). No desktop proxy: curl has none.
    void readsTheEnvironmentAsCurl_data()
    {
        QTest::addColumn<QByteArrayList>("variables"); // name=value pairs
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("proxy"); // the one curl went through; empty: direct
        const QByteArray a = "http://127.0.0.1:9001", b = "http://127.0.0.1:9002", c = "http://127.0.0.1:9003";
        const QString http = QStringLiteral("http://origin.invalid/"), https = QStringLiteral("https://origin.invalid/");
        const QString www = QStringLiteral("http://www.origin.invalid/");
        // Set but empty counts as not set: the next in line decides.
        QTest::newRow("http_proxy empty, all_proxy") << QByteArrayList{"http_proxy=", "all_proxy=" + a} << http << a;
        QTest::newRow("https_proxy empty, HTTPS_PROXY") << QByteArrayList{"https_proxy=", "HTTPS_PROXY=" + b} << https << b;
        QTest::newRow("https_proxy empty, all_proxy") << QByteArrayList{"https_proxy=", "all_proxy=" + a} << https << a;
        QTest::newRow("all_proxy empty, ALL_PROXY") << QByteArrayList{"all_proxy=", "ALL_PROXY=" + c} << http << c;
        QTest::newRow("no_proxy empty, NO_PROXY") << QByteArrayList{"http_proxy=" + a, "no_proxy=", "NO_PROXY=origin.invalid"}
                                                 << http << QByteArray();
        QTest::newRow("http_proxy empty alone") << QByteArrayList{"http_proxy="} << http << QByteArray();
        // Which variable, for which scheme.
        QTest::newRow("HTTP_PROXY alone") << QByteArrayList{"HTTP_PROXY=" + b} << http << QByteArray();
        QTest::newRow("http_proxy over HTTP_PROXY") << QByteArrayList{"http_proxy=" + a, "HTTP_PROXY=" + b} << http << a;
        QTest::newRow("http_proxy, an https URL") << QByteArrayList{"http_proxy=" + a} << https << QByteArray();
        QTest::newRow("https_proxy over HTTPS_PROXY") << QByteArrayList{"https_proxy=" + a, "HTTPS_PROXY=" + b} << https << a;
        QTest::newRow("HTTPS_PROXY over all_proxy") << QByteArrayList{"HTTPS_PROXY=" + b, "all_proxy=" + a} << https << b;
        QTest::newRow("all_proxy over ALL_PROXY") << QByteArrayList{"all_proxy=" + a, "ALL_PROXY=" + c} << http << a;
        // The exception list.
        QTest::newRow("no_proxy *") << QByteArrayList{"http_proxy=" + a, "no_proxy=*"} << www << QByteArray();
        QTest::newRow("no_proxy *, a blank after") << QByteArrayList{"http_proxy=" + a, "no_proxy=* "} << www << a;
        QTest::newRow("no_proxy *, in a list") << QByteArrayList{"http_proxy=" + a, "no_proxy=a.test, *"} << www << a;
        QTest::newRow("no_proxy a blank") << QByteArrayList{"http_proxy=" + a, "no_proxy= "} << www << a;
        QTest::newRow("no_proxy, an empty entry first") << QByteArrayList{"http_proxy=" + a, "no_proxy=,origin.invalid"} << http
                                                       << QByteArray();
        QTest::newRow("no_proxy, case") << QByteArrayList{"http_proxy=" + a, "no_proxy=ORIGIN.Invalid"} << www << QByteArray();
        QTest::newRow("no_proxy, a domain with a dot") << QByteArrayList{"http_proxy=" + a, "no_proxy=.invalid"} << www
                                                      << QByteArray();
        QTest::newRow("no_proxy, a domain") << QByteArrayList{"http_proxy=" + a, "no_proxy=invalid"} << www << QByteArray();
        QTest::newRow("no_proxy, *. is no pattern") << QByteArrayList{"http_proxy=" + a, "no_proxy=*.origin.invalid"} << www << a;
        QTest::newRow("no_proxy, a port is no part of it") << QByteArrayList{"http_proxy=" + a, "no_proxy=origin.invalid:80"}
                                                          << www << a;
        QTest::newRow("no_proxy, ; separates nothing") << QByteArrayList{"http_proxy=" + a, "no_proxy=a.test;origin.invalid"}
                                                      << www << a;
        QTest::newRow("no_proxy, an IPv4 network") << QByteArrayList{"http_proxy=" + a, "no_proxy=10.0.0.0/8"}
                                                  << QStringLiteral("http://10.1.2.3:9/") << QByteArray();
        QTest::newRow("no_proxy, /0 is the address") << QByteArrayList{"http_proxy=" + a, "no_proxy=10.1.2.3/0"}
                                                    << QStringLiteral("http://10.1.2.3:9/") << QByteArray();
        QTest::newRow("no_proxy, /0 is no network") << QByteArrayList{"http_proxy=" + a, "no_proxy=10.1.2.3/0"}
                                                   << QStringLiteral("http://11.1.2.3:9/") << a;
        QTest::newRow("no_proxy, an IPv6 address") << QByteArrayList{"http_proxy=" + a, "no_proxy=2001:db8::5"}
                                                  << QStringLiteral("http://[2001:db8::5]:9/") << QByteArray();
        QTest::newRow("no_proxy, an IPv6 address, upper case") << QByteArrayList{"http_proxy=" + a, "no_proxy=2001:DB8::5"}
                                                              << QStringLiteral("http://[2001:db8::5]:9/") << QByteArray();
    }

    void readsTheEnvironmentAsCurl()
    {
        QFETCH(QByteArrayList, variables);
        QFETCH(QString, url);
        QFETCH(QByteArray, proxy);
        for (const QByteArray &variable : std::as_const(variables)) {
            const qsizetype equals = variable.indexOf('=');
            qputenv(variable.left(equals).constData(), variable.mid(equals + 1));
        }
        QCOMPARE(PHttpProxyChoice::forUrl(QUrl(url), noDesktopProxy), std::optional<QByteArray>(proxy));
    }

    // Where the reading differs from curl's on purpose, for the owner: curl 7.88.1 sends loopback
    // hosts through the proxy (Parlivo's local backend and its tests never go through one), takes no
    // IPv6 network in no_proxy and compares an IPv6 address as text (Parlivo compares addresses).
    void differsFromCurlForTheOwner_data()
    {
        QTest::addColumn<QByteArrayList>("variables");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("curl");
        QTest::addColumn<QByteArray>("proxy");
        const QByteArray a = "http://127.0.0.1:9001";
        QTest::newRow("localhost") << QByteArrayList{"http_proxy=" + a} << QStringLiteral("http://localhost:9/") << a << QByteArray();
        QTest::newRow("127.0.0.1") << QByteArrayList{"http_proxy=" + a} << QStringLiteral("http://127.0.0.1:9/") << a << QByteArray();
        QTest::newRow("::1") << QByteArrayList{"http_proxy=" + a} << QStringLiteral("http://[::1]:9/") << a << QByteArray();
        QTest::newRow("an IPv6 network") << QByteArrayList{"http_proxy=" + a, "no_proxy=2001:db8::/32"}
                                         << QStringLiteral("http://[2001:db8::5]:9/") << a << QByteArray();
        QTest::newRow("an IPv6 address as a /128") << QByteArrayList{"http_proxy=" + a, "no_proxy=2001:db8::5/128"}
                                                   << QStringLiteral("http://[2001:db8::5]:9/") << a << QByteArray();
        QTest::newRow("an IPv6 address written long") << QByteArrayList{"http_proxy=" + a, "no_proxy=2001:0db8::5"}
                                                      << QStringLiteral("http://[2001:db8::5]:9/") << a << QByteArray();
    }

    void differsFromCurlForTheOwner()
    {
        QFETCH(QByteArrayList, variables);
        QFETCH(QString, url);
        QFETCH(QByteArray, curl);
        QFETCH(QByteArray, proxy);
        QVERIFY(curl != proxy);
        for (const QByteArray &variable : std::as_const(variables)) {
            const qsizetype equals = variable.indexOf('=');
            qputenv(variable.left(equals).constData(), variable.mid(equals + 1));
        }
        QCOMPARE(PHttpProxyChoice::forUrl(QUrl(url), noDesktopProxy), std::optional<QByteArray>(proxy));
    }

    // The environment decides once it names a proxy; the desktop's otherwise (a request waits while
    // it has not answered, unless it goes direct anyway); the exception list (no_proxy, else
    // NO_PROXY) and loopback send a request direct either way.
    void forUrl()
    {
        const PHttpProxyChoice::KnownDesktopProxy desktop = [](const QUrl &) {
            return std::optional<QByteArray>(PHttpProxyChoice::proxyUrl(QNetworkProxy(
                QNetworkProxy::HttpProxy, QStringLiteral("desk.test"), 3128, QStringLiteral("ana"), QStringLiteral("50% off"))));
        };
        const QUrl remote(QStringLiteral("https://api.parlivo.test/rest/v1/x"));
        QCOMPARE(PHttpProxyChoice::forUrl(remote, desktop), std::optional<QByteArray>("http://ana:50%25%20off@desk.test:3128"));
        QCOMPARE(PHttpProxyChoice::forUrl(QUrl(QStringLiteral("http://127.0.0.1:8/x")), desktop), std::optional<QByteArray>(QByteArray()));
        QCOMPARE(PHttpProxyChoice::forUrl(QUrl(QStringLiteral("http://localhost:8/x")), desktop), std::optional<QByteArray>(QByteArray()));
        QCOMPARE(PHttpProxyChoice::forUrl(remote, unanswered), std::nullopt);
        QCOMPARE(PHttpProxyChoice::forUrl(QUrl(QStringLiteral("http://127.0.0.1:8/x")), unanswered), std::optional<QByteArray>(QByteArray()));

        qputenv("NO_PROXY", "parlivo.test");
        QCOMPARE(PHttpProxyChoice::forUrl(remote, desktop), std::optional<QByteArray>(QByteArray()));
        qputenv("no_proxy", "elsewhere.test"); // the lower case wins
        QCOMPARE(PHttpProxyChoice::forUrl(remote, desktop), std::optional<QByteArray>("http://ana:50%25%20off@desk.test:3128"));

        qputenv("https_proxy", "env.test:8080");
        QCOMPARE(PHttpProxyChoice::forUrl(remote, desktop), std::optional<QByteArray>("env.test:8080"));
        QCOMPARE(PHttpProxyChoice::forUrl(remote, unanswered), std::optional<QByteArray>("env.test:8080"));
        qputenv("no_proxy", "api.parlivo.test");
        QCOMPARE(PHttpProxyChoice::forUrl(remote, desktop), std::optional<QByteArray>(QByteArray()));
    }

    void proxiesThatAskWith407()
    {
        QVERIFY(PHttpProxyChoice::speaksHttp("http://a:1"));
        QVERIFY(PHttpProxyChoice::speaksHttp("HTTPS://a:1"));
        QVERIFY(PHttpProxyChoice::speaksHttp("a:1")); // libcurl's default scheme for a proxy
        QVERIFY(!PHttpProxyChoice::speaksHttp("socks5h://a:1"));
        QVERIFY(!PHttpProxyChoice::speaksHttp(""));
    }
};

P_TEST_GUILESS_MAIN(TestHttpProxyChoice)
#include "test_http_proxy_choice.moc"
