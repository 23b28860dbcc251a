#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_network.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_wait.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char *kProxyRealm = "parlivo-office";
constexpr const char *kDigestNonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";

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

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The parameters of a "Digest k=v, k="v"" credentials field.
QHash<QByteArray, QByteArray> digestParameters(const QByteArray &field)
{
    QHash<QByteArray, QByteArray> parameters;
    static const QRegularExpression pair(QStringLiteral(R"re(([A-Za-z0-9_-]+)\s*=\s*(?:"([^"]*)"|([^\s,]+)))re"));
    auto matches = pair.globalMatch(QString::fromLatin1(field.mid(int(qstrlen("Digest ")))));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString value = match.captured(2).isNull() ? match.captured(3) : match.captured(2);
        parameters.insert(match.captured(1).toLatin1().toLower(), value.toLatin1());
    }
    return parameters;
}

// Whether the field answers the Digest challenge (RFC 7616, MD5, qop "auth") for this request.
bool isDigestAnswer(const QByteArray &field, const QByteArray &method, const QByteArray &user,
                    const QByteArray &password)
{
    if (!field.startsWith("Digest "))
        return false;
    const auto parameters = digestParameters(field);
    if (parameters.value("username") != user || parameters.value("realm") != kProxyRealm
        || parameters.value("nonce") != kDigestNonce || parameters.value("qop") != "auth")
        return false;
    const QByteArray ha1 = md5Hex(user + ':' + kProxyRealm + ':' + password);
    const QByteArray ha2 = md5Hex(method + ':' + parameters.value("uri"));
    const QByteArray expected = md5Hex(ha1 + ':' + kDigestNonce + ':' + parameters.value("nc") + ':'
                                       + parameters.value("cnonce") + ":auth:" + ha2);
    return parameters.value("response") == expected;
}

// NTLM, as far as a proxy needs it to check a client's answer (MS-NLMP): the challenge it sends
// (with target information, so the client answers with NTLMv2) and the check of that answer.
namespace Ntlm {

constexpr quint32 kFlags = 0x00000001     // Unicode
                           | 0x00000004   // request target
                           | 0x00000200   // NTLM
                           | 0x00008000   // always sign
                           | 0x00010000   // target type domain
                           | 0x00080000   // extended session security
                           | 0x00800000;  // target information
const QByteArray kServerChallenge = QByteArray::fromHex("0123456789abcdef");
const QByteArray kSignature("NTLMSSP\0", 8);

QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

void appendLe16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char(value >> 8));
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xff));
}

quint16 le16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 le32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The security buffer at `at`: its bytes, or none when it points outside the message.
std::optional<QByteArray> field(const QByteArray &message, int at)
{
    if (message.size() < at + 8)
        return std::nullopt;
    const quint16 length = le16(message, at);
    const quint32 offset = le32(message, at + 4);
    if (qint64(offset) + length > message.size())
        return std::nullopt;
    return message.mid(int(offset), length);
}

QByteArray challenge(const QString &domain)
{
    const QByteArray target = utf16le(domain);
    QByteArray info;
    appendLe16(info, 2); // the NetBIOS domain name
    appendLe16(info, quint16(target.size()));
    info.append(target);
    appendLe32(info, 0); // the end of the list
    constexpr int payload = 48;
    QByteArray message = kSignature;
    appendLe32(message, 2);
    appendLe16(message, quint16(target.size()));
    appendLe16(message, quint16(target.size()));
    appendLe32(message, payload);
    appendLe32(message, kFlags);
    message.append(kServerChallenge);
    message.append(8, '\0');
    appendLe16(message, quint16(info.size()));
    appendLe16(message, quint16(info.size()));
    appendLe32(message, quint32(payload + target.size()));
    message.append(target);
    message.append(info);
    return message;
}

// Whether the client's authenticate message proves that it knows the password of domain\user.
bool isAnswer(const QByteArray &message, const QString &domain, const QString &user, const QString &password)
{
    if (!message.startsWith(kSignature) || message.size() < 64 || le32(message, 8) != 3)
        return false;
    const auto ntResponse = field(message, 20);
    const auto domainName = field(message, 28);
    const auto userName = field(message, 36);
    if (!ntResponse || !domainName || !userName || ntResponse->size() <= 16)
        return false;
    if (*domainName != utf16le(domain) || *userName != utf16le(user))
        return false;
    const QByteArray ntHash = QCryptographicHash::hash(utf16le(password), QCryptographicHash::Md4);
    const QByteArray v2Hash = QMessageAuthenticationCode::hash(utf16le(user.toUpper() + domain), ntHash,
                                                              QCryptographicHash::Md5);
    const QByteArray blob = ntResponse->mid(16);
    return QMessageAuthenticationCode::hash(kServerChallenge + blob, v2Hash, QCryptographicHash::Md5)
           == ntResponse->left(16);
}

} // namespace Ntlm

// A forward proxy on loopback that asks for credentials in one scheme (or several) and, once they
// are right, answers a proxied request itself ("via the proxy") and a tunnel with 403 (the test has
// no origin behind it). Records which credentials came.
class AuthenticatingProxy
{
public:
    enum class Scheme { Basic, Digest, Ntlm, DigestOrBasic, NegotiateOrNtlm };

    AuthenticatingProxy(Scheme scheme, QByteArray user, QByteArray password)
        : m_scheme(scheme)
        , m_user(std::move(user))
        , m_password(std::move(password))
    {
        m_server.setFallback([this](const PRecordedRequest &request) { return answer(request); });
    }

    PScriptedHttpServer &server() { return m_server; }
    int accepted() const { return m_accepted; }
    // Whether the client ever sent its password in the clear (Basic) when Basic was not the only scheme.
    bool sawBasicWhenOfferedMore() const { return m_sawBasicWhenOfferedMore; }

private:
    PScriptedReply challenge(const PHeaderList &fields) const
    {
        return PScriptedReply::content(407, "text/html", "<html>Proxy authentication required</html>", fields);
    }

    PScriptedReply answer(const PRecordedRequest &request)
    {
        const QByteArray credentials = request.header("Proxy-Authorization");
        const QByteArray digestChallenge =
            QByteArray("Digest realm=\"") + kProxyRealm + "\", qop=\"auth\", nonce=\"" + kDigestNonce + "\", algorithm=MD5";
        const QByteArray basicChallenge = QByteArray("Basic realm=\"") + kProxyRealm + '"';
        bool right = false;
        switch (m_scheme) {
        case Scheme::Basic:
            right = credentials == "Basic " + (m_user + ':' + m_password).toBase64();
            if (!right)
                return challenge({{"Proxy-Authenticate", basicChallenge}});
            break;
        case Scheme::DigestOrBasic:
            m_sawBasicWhenOfferedMore = m_sawBasicWhenOfferedMore || credentials.startsWith("Basic");
            right = isDigestAnswer(credentials, request.method, m_user, m_password);
            if (!right)
                return challenge({{"Proxy-Authenticate", basicChallenge}, {"Proxy-Authenticate", digestChallenge}});
            break;
        case Scheme::Digest:
            right = isDigestAnswer(credentials, request.method, m_user, m_password);
            if (!right)
                return challenge({{"Proxy-Authenticate", digestChallenge}});
            break;
        case Scheme::Ntlm:
        case Scheme::NegotiateOrNtlm: {
            const QByteArray message = credentials.startsWith("NTLM ") ? QByteArray::fromBase64(credentials.mid(5)) : QByteArray();
            if (message.startsWith(Ntlm::kSignature) && message.size() >= 12 && Ntlm::le32(message, 8) == 1) {
                m_challengedConnection = request.connectionId;
                return challenge({{"Proxy-Authenticate", "NTLM " + Ntlm::challenge(QStringLiteral("PARLIVO")).toBase64()}});
            }
            const int slash = m_user.indexOf('\\');
            right = request.connectionId == m_challengedConnection
                    && Ntlm::isAnswer(message, QString::fromUtf8(m_user.left(slash)), QString::fromUtf8(m_user.mid(slash + 1)),
                                      QString::fromUtf8(m_password));
            if (!right && m_scheme == Scheme::NegotiateOrNtlm)
                return challenge({{"Proxy-Authenticate", "Negotiate"}, {"Proxy-Authenticate", "NTLM"}});
            if (!right)
                return challenge({{"Proxy-Authenticate", "NTLM"}});
            break;
        }
        }
        ++m_accepted;
        if (request.method == "CONNECT")
            return PScriptedReply::content(403, "text/plain", "no tunnels here");
        return PScriptedReply::json(200, "\"via the proxy\"");
    }

    PScriptedHttpServer m_server;
    Scheme m_scheme;
    QByteArray m_user;
    QByteArray m_password;
    int m_accepted = 0;
    int m_challengedConnection = -1;
    bool m_sawBasicWhenOfferedMore = false;
};

// The desktop's proxy (as Qt would give it) for every request.
PHttpNetwork::Settings withDesktopProxy(quint16 port, const QString &user = {}, const QString &password = {})
{
    PHttpNetwork::Settings settings;
    settings.desktopProxies = [port, user, password](const QNetworkProxyQuery &) {
        return QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port, user, password)};
    };
    return settings;
}

} // namespace

Q_DECLARE_METATYPE(AuthenticatingProxy::Scheme)

// The network under the HTTP clients, as far as its own rules go: which proxy a request takes and
// how it answers a proxy's request for credentials, and the libcurl it needs.
class TestHttpNetwork : public QObject
{
    Q_OBJECT

private:
    // The test decides where proxies come from: none of the machine's proxy variables apply.
    std::vector<std::unique_ptr<PScopedEnvironmentVariable>> m_environment;

private Q_SLOTS:
    void init()
    {
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "ALL_PROXY", "NO_PROXY"})
            m_environment.push_back(std::make_unique<PScopedEnvironmentVariable>(name, std::nullopt));
    }

    void cleanup() { m_environment.clear(); }

    // An office proxy that asks for credentials gets the desktop's user and password, in the
    // scheme it asks for: never before it asks, and never in the clear when it offers better. A
    // request that changes data reaches the origin once all the same (the sends the proxy refused
    // with 407 went no further).
    void proxyCredentialsInTheSchemeAsked_data()
    {
        QTest::addColumn<AuthenticatingProxy::Scheme>("scheme");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("user");
        // A password with the characters a URL would carry encoded, or take for an encoding.
        const QString password = QStringLiteral("s3cr%41t:@/ x");
        QTest::newRow("Digest, GET") << AuthenticatingProxy::Scheme::Digest << QByteArray("GET") << QStringLiteral("ana");
        QTest::newRow("Digest, POST") << AuthenticatingProxy::Scheme::Digest << QByteArray("POST") << QStringLiteral("ana");
        QTest::newRow("NTLM, GET") << AuthenticatingProxy::Scheme::Ntlm << QByteArray("GET") << QStringLiteral("PARLIVO\\ana");
        QTest::newRow("NTLM, POST") << AuthenticatingProxy::Scheme::Ntlm << QByteArray("POST") << QStringLiteral("PARLIVO\\ana");
        QTest::newRow("Basic alone, GET") << AuthenticatingProxy::Scheme::Basic << QByteArray("GET") << QStringLiteral("ana");
        QTest::newRow("Digest or Basic, POST") << AuthenticatingProxy::Scheme::DigestOrBasic << QByteArray("POST")
                                               << QStringLiteral("ana");
        // Offered beside NTLM (as office proxies do), Negotiate, which would need a Kerberos ticket
        // of the session, is passed over for NTLM and the password.
        QTest::newRow("Negotiate or NTLM, GET") << AuthenticatingProxy::Scheme::NegotiateOrNtlm << QByteArray("GET")
                                                << QStringLiteral("PARLIVO\\ana");
    }

    void proxyCredentialsInTheSchemeAsked()
    {
        QFETCH(AuthenticatingProxy::Scheme, scheme);
        QFETCH(QByteArray, method);
        QFETCH(QString, user);
        const QString password = QStringLiteral("s3cr%41t:@/ x");
        AuthenticatingProxy proxy(scheme, user.toUtf8(), password.toUtf8());
        PHttpNetwork network(withDesktopProxy(proxy.server().port(), user, password));
        PDeadlineHttpClient client(3000ms, &network);

        const QByteArray body = method == "POST" ? QByteArray(R"({"name":"Terrace"})") : QByteArray();
        P_AWAIT(response, client.send(proxiedRequest(method, QUrl(QStringLiteral("http://parlivo-office.test/rest/v1/tables")), body)));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.body, QByteArray("\"via the proxy\""));
        QCOMPARE(proxy.accepted(), 1);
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
        AuthenticatingProxy proxy(AuthenticatingProxy::Scheme::Digest, "ana", "secret");
        QUrl proxyUrl = proxy.server().url();
        proxyUrl.setUserName(QStringLiteral("ana"));
        proxyUrl.setPassword(QStringLiteral("secret"));
        const PScopedEnvironmentVariable http("http_proxy", proxyUrl.toEncoded());
        PHttpNetwork network;
        PDeadlineHttpClient client(3000ms, &network);
        P_AWAIT(response, client.send(proxiedRequest("GET", QUrl(QStringLiteral("http://parlivo-office.test/rest/v1/tables")))));
        QCOMPARE(response.body, QByteArray("\"via the proxy\""));
        QCOMPARE(proxy.accepted(), 1);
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
        AuthenticatingProxy proxy(AuthenticatingProxy::Scheme::Digest, "ana", "secret");
        PHttpNetwork network(withDesktopProxy(proxy.server().port(), password.isEmpty() ? QString() : QStringLiteral("ana"), password));
        PDeadlineHttpClient client(3000ms, &network);
        P_AWAIT_FAILURE(error, client.send(proxiedRequest("POST", QUrl(url), R"({"name":"Terrace"})")));
        QVERIFY2(PErrors::as<PHttpProxyRefusedException>(error), qPrintable(PErrors::text(error)));
        QVERIFY(!PErrors::asPException(error)->isSocketException());
        QCOMPARE(proxy.server().requestCount(), asked);
        QCOMPARE(proxy.accepted(), 0);
        if (asked == 2)
            QVERIFY(proxy.server().lastRequest().header("Proxy-Authorization").startsWith("Digest "));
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
        PHttpNetwork::Settings settings = withDesktopProxy(proxy.port());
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
