#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_network.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <vector>

using namespace std::chrono_literals;

namespace {

// A certificate for 127.0.0.1 signed by itself (EC P-256, valid until 2126), and its key: for this
// test's loopback server only.
const char tlsCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUS8a1RakV1iIoZQT6HeHEMoSoLVkwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjAwMDc0OFoYDzIxMjYxMTIy
MDAwNzQ4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAT9YgpsPvbHAV4UfE8c/gJlD/C/gMJcPx8zSH9EbGLjV1AuXTW1VyC+
bCCLNGhIjrj8/qE+n95mPw3Sah7zeTUro2QwYjAdBgNVHQ4EFgQUzkbJqZfHduTl
+uvVxjgOi7Hg7SIwHwYDVR0jBBgwFoAUzkbJqZfHduTl+uvVxjgOi7Hg7SIwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQCxL2UBv6ErDOHY2za15dg586oypbx/eZqB0TIND+NZvwIgL2QEiU5Vr0XtbIxE
3DfqDPsB1IM0fb+AoN7Z6tSaajA=
-----END CERTIFICATE-----
)";
const char tlsKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgVGDw/oXO7yo2pHWZ
GdLNWCzSBuP2c4lMOEYOkrh+VEqhRANCAAT9YgpsPvbHAV4UfE8c/gJlD/C/gMJc
Px8zSH9EbGLjV1AuXTW1VyC+bCCLNGhIjrj8/qE+n95mPw3Sah7zeTUr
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

// The connections over TLS, against a loopback server with a certificate of its own: the server is
// checked as for any https request (refused while its certificate is not trusted), answers come
// whole and the connection is kept, an endless 401 body fails at the cap as it does in the clear,
// and HTTP/2 is spoken where the server offers it, every request over the one connection.
class TestHttpTls : public QObject
{
    Q_OBJECT

private:
    QSslServer m_server;
    QSslCertificate m_certificate;
    int m_accepted = 0;
    bool m_endless = false;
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
                buffer->remove(0, buffer->indexOf("\r\n\r\n") + 4);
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
};

P_TEST_GUILESS_MAIN(TestHttpTls)
#include "test_http_tls.moc"
