#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_network.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/authenticating_proxy.h"
#include "tests/support/test_proxies.h"
#include "tests/support/test_wait.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A certificate for 127.0.0.1 and parlivo-office.test (the host a tunnel through the test's proxy
// names) signed by itself (EC P-256, valid until 2126), and its key: for this test's loopback server
// only.
const char tlsCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBpTCCAUugAwIBAgIUfVpPl3wYOt0zmB8h5wZsmzL3e4QwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjIwMDQ0N1oYDzIxMjYxMTIy
MjAwNDQ3WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQ6z7+gG1Grsm0wgEbHjvDSp7Coe7CbOgp/wJmRS5wkBmzS/fix4Eyw
jw29JXgbI4Yvz4rwuBpVQ+T5SBzoMlkHo3kwdzAdBgNVHQ4EFgQUx7fytpWnEcs7
EfpnDa0PoUuiFeswHwYDVR0jBBgwFoAUx7fytpWnEcs7EfpnDa0PoUuiFeswJAYD
VR0RBB0wG4cEfwAAAYITcGFybGl2by1vZmZpY2UudGVzdDAPBgNVHRMBAf8EBTAD
AQH/MAoGCCqGSM49BAMCA0gAMEUCIQDdUyu2OEEoX51n8t6kamj5bHjF8wkXFO0t
B7uG9kL77QIgTUutXtSsT8Co3g2+MbBRhF1guaTNep/ELPwdj2D7lwc=
-----END CERTIFICATE-----
)";
const char tlsKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgVqrFZnNkR9RRAbzb
c1liRT6pCex7nV38Mk0ZijRkxJ+hRANCAAQ6z7+gG1Grsm0wgEbHjvDSp7Coe7Cb
Ogp/wJmRS5wkBmzS/fix4Eywjw29JXgbI4Yvz4rwuBpVQ+T5SBzoMlkH
-----END PRIVATE KEY-----
)";

PHttpRequest tlsGet(const QUrl &url)
{
    PHttpRequest request;
    request.method = "GET";
    request.url = url;
    return request;
}

// A network that trusts the test's certificate (and nothing else).
PHttpNetwork::Settings trusting()
{
    PHttpNetwork::Settings settings;
    settings.caCertificates = QByteArray(tlsCertificate);
    return settings;
}

// A proxy whose tunnels go to the test's server: one that asks for ana's credentials in a scheme,
// or one that asks for none.
class TunnellingProxy
{
public:
    TunnellingProxy(std::optional<PAuthenticatingProxy::Scheme> scheme, quint16 serverPort)
        : m_user(scheme == PAuthenticatingProxy::Scheme::Ntlm ? QStringLiteral("PARLIVO\\ana") : QStringLiteral("ana"))
    {
        if (scheme) {
            m_asking.emplace(*scheme, m_user.toUtf8(), "secret");
            m_asking->tunnelTo(serverPort);
        } else {
            m_open.setDefaultReply(PScriptedReply::tunnel(serverPort));
        }
    }

    PScriptedHttpServer &server() { return m_asking ? m_asking->server() : m_open; }

    // A network that trusts the test's certificate and goes through this proxy (the desktop's) as ana.
    PHttpNetwork::Settings settings()
    {
        return PTestProxies::desktop(server().port(), m_user, QStringLiteral("secret"), trusting());
    }

private:
    QString m_user;
    std::optional<PAuthenticatingProxy> m_asking;
    PScriptedHttpServer m_open;
};

// Only a JSON answer is taken.
PHttpRequestOptions jsonOnly()
{
    PHttpRequestOptions options;
    options.allowedContentTypes = QSet<QString>{QStringLiteral("application/json")};
    return options;
}

// Just enough HTTP/2 to answer (RFC 9113): the server's settings, an acknowledgement of the
// client's, and for every request stream a 200 with a small JSON body. Counts the streams.
class Http2Responder : public QObject
{
public:
    Http2Responder(QSslSocket *socket, int *streams)
        : QObject(socket)
        , m_socket(socket)
        , m_streams(streams)
    {
        connect(socket, &QIODevice::readyRead, this, &Http2Responder::read);
        read();
    }

private:
    static QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray &payload)
    {
        QByteArray bytes;
        const quint32 length = quint32(payload.size());
        bytes.append(char(length >> 16)).append(char(length >> 8)).append(char(length));
        bytes.append(char(type)).append(char(flags));
        bytes.append(char(stream >> 24)).append(char(stream >> 16)).append(char(stream >> 8)).append(char(stream));
        return bytes + payload;
    }

    void read()
    {
        m_buffer += m_socket->readAll();
        static const QByteArray preface("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
        if (!m_prefaceSeen) {
            if (m_buffer.size() < preface.size())
                return;
            m_buffer.remove(0, preface.size());
            m_prefaceSeen = true;
            m_socket->write(frame(0x4, 0, 0, {})); // our settings: the defaults
        }
        while (m_buffer.size() >= 9) {
            const auto byte = [this](int index) { return quint32(quint8(m_buffer[index])); };
            const quint32 length = byte(0) << 16 | byte(1) << 8 | byte(2);
            if (m_buffer.size() < 9 + qsizetype(length))
                return;
            const quint8 type = quint8(m_buffer[3]);
            const quint8 flags = quint8(m_buffer[4]);
            const quint32 stream = (byte(5) << 24 | byte(6) << 16 | byte(7) << 8 | byte(8)) & 0x7fffffff;
            m_buffer.remove(0, 9 + length);
            if (type == 0x4 && !(flags & 0x1)) {
                m_socket->write(frame(0x4, 0x1, 0, {})); // settings acknowledged
            } else if (type == 0x1) {
                ++*m_streams;
                // HPACK: ":status: 200" (static index 8), then content-type (static index 31) with a
                // literal value, not indexed.
                const QByteArray type("application/json");
                const QByteArray block = QByteArray("\x88\x0f\x10") + char(type.size()) + type;
                m_socket->write(frame(0x1, 0x4, stream, block));               // END_HEADERS
                m_socket->write(frame(0x0, 0x1, stream, QByteArray("{\"h2\":1}"))); // END_STREAM
            }
        }
    }

    QSslSocket *m_socket;
    int *m_streams;
    QByteArray m_buffer;
    bool m_prefaceSeen = false;
};

} // namespace

Q_DECLARE_METATYPE(std::optional<PAuthenticatingProxy::Scheme>)

// The connections over TLS, against a loopback server with a certificate of its own: the server is
// checked as for any https request (refused while its certificate is not trusted), answers come
// whole and the connection is kept, an endless 401 body fails at the cap as it does in the clear,
// HTTP/2 is spoken where the server offers it, every request over the one connection, and a
// tunnel through a proxy carries the answers of the server, not the proxy's.
class TestHttpTls : public QObject
{
    Q_OBJECT

private:
    QSslServer m_server;
    QSslCertificate m_certificate;
    int m_accepted = 0;
    bool m_endless = false;
    // The server closed a connection as "GET /closes-once" came, without a byte of an answer (once).
    bool m_closedOnce = false;
    // "POST /asks-for-proxy-credentials" requests that came: each answered 407 by the server itself.
    int m_originAsked = 0;
    // Offers HTTP/2 (ALPN "h2") beside HTTP/1.1.
    QSslServer m_http2Server;
    int m_http2Accepted = 0;
    int m_http2Streams = 0;
    QByteArray m_http2Protocol;

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Answers each request with a small JSON body, keeping the connection, or (m_endless) with a 401
    // whose body never ends.
    void serve(QSslSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            while (buffer->contains("\r\n\r\n")) {
                const QByteArray head = buffer->left(buffer->indexOf("\r\n\r\n"));
                buffer->remove(0, head.size() + 4);
                if (head.startsWith("POST /asks-for-proxy-credentials ")) {
                    ++m_originAsked;
                    const qsizetype length = head.toLower().indexOf("content-length: ");
                    buffer->remove(0, length < 0 ? 0 : head.mid(length + 16, head.indexOf("\r\n", length) - length - 16).toInt());
                    socket->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"origin\"\r\n"
                                  "Content-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"why\":407}");
                    continue;
                }
                if (head.startsWith("GET /closes-once ") && !m_closedOnce) {
                    m_closedOnce = true;
                    socket->disconnectFromHost();
                    return;
                }
                if (!m_endless) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8\r\n\r\n{\"ok\":1}");
                    continue;
                }
                socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n\r\n");
                // Written as the client takes it: what waits to be encrypted and sent stays small.
                const auto feed = [socket] {
                    const QByteArray block(64 * 1024, 'x');
                    while (socket->state() == QAbstractSocket::ConnectedState
                           && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 512 * 1024)
                        socket->write(block);
                };
                connect(socket, &QSslSocket::encryptedBytesWritten, socket, feed);
                feed();
            }
        });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certificate = QSslCertificate(QByteArray(tlsCertificate), QSsl::Pem);
        QVERIFY(!m_certificate.isNull());
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(m_certificate);
        server.setPrivateKey(QSslKey(QByteArray(tlsKey), QSsl::Ec));
        m_server.setSslConfiguration(server);
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_accepted;
                serve(static_cast<QSslSocket *>(socket));
            }
        });

        server.setAllowedNextProtocols({QByteArrayLiteral("h2"), QByteArrayLiteral("http/1.1")});
        m_http2Server.setSslConfiguration(server);
        QVERIFY(m_http2Server.listen(QHostAddress::LocalHost, 0));
        connect(&m_http2Server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_http2Server.nextPendingConnection()) {
                ++m_http2Accepted;
                auto *secure = static_cast<QSslSocket *>(socket);
                m_http2Protocol = secure->sslConfiguration().nextNegotiatedProtocol();
                if (m_http2Protocol == "h2")
                    new Http2Responder(secure, &m_http2Streams);
                else
                    serve(secure);
            }
        });
    }

    void cleanup()
    {
        m_endless = false;
        m_closedOnce = false;
        m_originAsked = 0;
    }

    void untrustedServerIsRefused()
    {
        // The system's CA store only: the test's certificate is not in it.
        PDeadlineHttpClient client(5000ms);
        P_AWAIT_FAILURE(error, client.send(tlsGet(url(QStringLiteral("/rest/v1/a")))));
        const auto *failure = PErrors::as<PClientException>(error);
        QVERIFY2(failure, PTestWait::describe(error).constData());
        QVERIFY2(failure->message().startsWith(QStringLiteral("HandshakeException: ")), qPrintable(failure->message()));
        QVERIFY(!failure->isSocketException());
    }

    void trustedServerAnswersOverAKeptConnection()
    {
        PHttpNetwork network(trusting());
        PDeadlineHttpClient client(5000ms, &network);
        const int accepted = m_accepted;
        for (int round = 0; round < 3; ++round) {
            P_AWAIT(response, client.send(tlsGet(url(QStringLiteral("/rest/v1/a")))));
            QCOMPARE(response.statusCode, 200);
            QCOMPARE(response.body, QByteArray("{\"ok\":1}"));
        }
        QCOMPARE(m_accepted, accepted + 1);
    }

    void endlessBodyFailsAtItsCap()
    {
        m_endless = true;
        constexpr qint64 cap = 1024 * 1024;
        PHttpNetwork network(trusting());
        PDeadlineHttpClient client(8000ms, &network, cap);
        P_AWAIT_FAILURE(error, client.send(tlsGet(url(QStringLiteral("/rest/v1/a")))));
        const auto *tooLarge = PErrors::as<PHttpResponseTooLargeException>(error);
        QVERIFY2(tooLarge, PTestWait::describe(error).constData());
        QCOMPARE(tooLarge->maxBytes(), cap);
    }

    void http2WhereTheServerOffersIt()
    {
        PHttpNetwork network(trusting());
        PDeadlineHttpClient client(5000ms, &network);
        const QUrl url(QStringLiteral("https://127.0.0.1:%1/rest/v1/a").arg(m_http2Server.serverPort()));
        std::vector<QCoro::Task<PHttpResponse>> sends;
        for (int index = 0; index < 3; ++index)
            sends.push_back(client.send(tlsGet(url)));
        for (QCoro::Task<PHttpResponse> &send : sends) {
            P_AWAIT(response, std::move(send));
            QCOMPARE(response.statusCode, 200);
            QCOMPARE(response.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(response.body, QByteArray("{\"h2\":1}"));
        }
        QCOMPARE(m_http2Protocol, QByteArray("h2"));
        QCOMPARE(m_http2Streams, 3);
        QCOMPARE(m_http2Accepted, 1); // side by side over one connection
    }

    // A tunnel through a proxy, one that asks for credentials or one that does not: what the proxy
    // answers to CONNECT is not the answer (a read that takes only JSON gets the server's, not the
    // proxy's "200 Connection established"), and the kept tunnel carries the next read without
    // another CONNECT.
    void tunnelThroughAProxy_data()
    {
        QTest::addColumn<std::optional<PAuthenticatingProxy::Scheme>>("scheme"); // none: it does not ask
        QTest::addColumn<int>("connects"); // CONNECT requests the proxy sees
        // Without credentials, then with them (NTLM: its negotiate message, then its answer).
        QTest::newRow("a proxy that asks for Digest")
            << std::optional<PAuthenticatingProxy::Scheme>(PAuthenticatingProxy::Scheme::Digest) << 2;
        QTest::newRow("a proxy that asks for NTLM")
            << std::optional<PAuthenticatingProxy::Scheme>(PAuthenticatingProxy::Scheme::Ntlm) << 3;
        QTest::newRow("a proxy that does not ask") << std::optional<PAuthenticatingProxy::Scheme>() << 1;
    }

    void tunnelThroughAProxy()
    {
        QFETCH(std::optional<PAuthenticatingProxy::Scheme>, scheme);
        QFETCH(int, connects);
        TunnellingProxy proxy(scheme, m_server.serverPort());
        PHttpNetwork network(proxy.settings());
        PDeadlineHttpClient client(5000ms, &network);
        const int accepted = m_accepted;
        for (int round = 0; round < 2; ++round) {
            P_AWAIT(response, client.send(tlsGet(QUrl(QStringLiteral("https://parlivo-office.test/rest/v1/a"))), jsonOnly()));
            QCOMPARE(response.statusCode, 200);
            QCOMPARE(response.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(response.body, QByteArray("{\"ok\":1}"));
        }
        QCOMPARE(proxy.server().requestCount(), connects);
        QCOMPARE(proxy.server().lastRequest().method, QByteArray("CONNECT"));
        QCOMPARE(m_accepted, accepted + 1);
    }

    // The server closes a kept tunnel as a read comes, before any byte of the answer: libcurl sends
    // the read once more over a new connection, whose proxy answers CONNECT after the read first
    // went out. Those answers are still the proxy's, not the read's.
    void readSentAgainThroughANewTunnel_data() { tunnelThroughAProxy_data(); }

    void readSentAgainThroughANewTunnel()
    {
        QFETCH(std::optional<PAuthenticatingProxy::Scheme>, scheme);
        TunnellingProxy proxy(scheme, m_server.serverPort());
        PHttpNetwork network(proxy.settings());
        PDeadlineHttpClient client(5000ms, &network);
        const int accepted = m_accepted;
        P_AWAIT(warm, client.send(tlsGet(QUrl(QStringLiteral("https://parlivo-office.test/rest/v1/a"))), jsonOnly()));
        QCOMPARE(warm.body, QByteArray("{\"ok\":1}"));

        P_AWAIT(response, client.send(tlsGet(QUrl(QStringLiteral("https://parlivo-office.test/closes-once"))), jsonOnly()));
        QVERIFY(m_closedOnce);
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(response.body, QByteArray("{\"ok\":1}"));
        QCOMPARE(m_accepted, accepted + 2); // a tunnel for each connection
    }

    // The proxy's answer to CONNECT frames nothing that is read as an answer here: a field name apart
    // from its colon in it does not refuse the tunnel (as it would refuse the origin's own answer).
    void looseAnswerToConnectOpensTheTunnel()
    {
        PScriptedHttpServer proxy;
        PScriptedReply tunnel = PScriptedReply::tunnel(m_server.serverPort());
        tunnel.headers = {{"Proxy-Agent ", "probe"}};
        proxy.setDefaultReply(tunnel);
        PHttpNetwork network(PTestProxies::desktop(proxy.port(), {}, {}, trusting()));
        PDeadlineHttpClient client(5000ms, &network);
        P_AWAIT(response, client.send(tlsGet(QUrl(QStringLiteral("https://parlivo-office.test/rest/v1/a"))), jsonOnly()));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.body, QByteArray("{\"ok\":1}"));
        QCOMPARE(proxy.requestCount(), 1);
    }

    // Inside a tunnel only the origin answers: its 407 (which libcurl takes for the proxy's and
    // would answer with the proxy's credentials, sending the request again) is the response, and a
    // request that changes data reaches the origin once. Nothing is remembered of the proxy.
    void originsOwn407InATunnelIsTheAnswer()
    {
        TunnellingProxy proxy(PAuthenticatingProxy::Scheme::Digest, m_server.serverPort());
        PHttpNetwork network(proxy.settings());
        PDeadlineHttpClient client(5000ms, &network);
        PHttpRequest post = tlsGet(QUrl(QStringLiteral("https://parlivo-office.test/asks-for-proxy-credentials")));
        post.method = "POST";
        post.body = R"({"label":"T1"})";
        post.setHeader("Content-Type", "application/json");
        P_AWAIT(response, client.send(post));
        QCOMPARE(response.statusCode, 407);
        QCOMPARE(m_originAsked, 1);
        P_AWAIT(next, client.send(tlsGet(QUrl(QStringLiteral("https://parlivo-office.test/rest/v1/a"))), jsonOnly()));
        QCOMPARE(next.body, QByteArray("{\"ok\":1}"));
    }
};

P_TEST_GUILESS_MAIN(TestHttpTls)
#include "test_http_tls.moc"
