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

} // namespace

// The connections over TLS, against a loopback server with a certificate of its own: the server is
// checked as for any https request (refused while its certificate is not trusted), answers come
// whole and the connection is kept, and an endless 401 body fails at the cap as it does in the clear.
class TestHttpTls : public QObject
{
    Q_OBJECT

private:
    QSslServer m_server;
    QSslCertificate m_certificate;
    QSslConfiguration m_defaults;
    int m_accepted = 0;
    bool m_endless = false;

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
        m_defaults = QSslConfiguration::defaultConfiguration();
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
    }

    void cleanup()
    {
        QSslConfiguration::setDefaultConfiguration(m_defaults);
        m_endless = false;
    }

    void untrustedServerIsRefused()
    {
        PDeadlineHttpClient client(5000ms);
        P_AWAIT_FAILURE(error, client.send(tlsGet(url(QStringLiteral("/rest/v1/a")))));
        const auto *failure = PErrors::as<PClientException>(error);
        QVERIFY2(failure, PTestWait::describe(error).constData());
        QVERIFY2(failure->message().startsWith(QStringLiteral("HandshakeException: ")), qPrintable(failure->message()));
        QVERIFY(!failure->isSocketException());
    }

    void trustedServerAnswersOverAKeptConnection()
    {
        QSslConfiguration trusting = m_defaults;
        trusting.addCaCertificate(m_certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        PDeadlineHttpClient client(5000ms);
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
        QSslConfiguration trusting = m_defaults;
        trusting.addCaCertificate(m_certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        m_endless = true;
        constexpr qint64 cap = 1024 * 1024;
        PDeadlineHttpClient client(8000ms, nullptr, cap);
        P_AWAIT_FAILURE(error, client.send(tlsGet(url(QStringLiteral("/rest/v1/a")))));
        const auto *tooLarge = PErrors::as<PHttpResponseTooLargeException>(error);
        QVERIFY2(tooLarge, PTestWait::describe(error).constData());
        QCOMPARE(tooLarge->maxBytes(), cap);
    }
};

P_TEST_GUILESS_MAIN(TestHttpTls)
#include "test_http_tls.moc"
