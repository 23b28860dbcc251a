#include "platform/backend/http_network.h"

#include "platform/backend/http_content_decoder.h"
#include "platform/errors/exceptions.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace {

// The one mapping of a socket's failure onto ours. headComplete: the answer's head had come.
std::exception_ptr socketFailure(QAbstractSocket::SocketError error, const QString &errorString, const QUrl &url,
                                 bool headComplete)
{
    const auto socket = [&url](QString message) {
        return std::make_exception_ptr(PClientSocketException(std::move(message), url));
    };
    const auto client = [&url](QString message) {
        return std::make_exception_ptr(PClientException(std::move(message), url));
    };
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return socket(QStringLiteral("Connection refused"));
    case QAbstractSocket::HostNotFoundError:
        return socket(QStringLiteral("Failed host lookup: '%1'").arg(url.host()));
    case QAbstractSocket::RemoteHostClosedError:
        return socket(headComplete ? QStringLiteral("Connection closed while receiving data")
                                   : QStringLiteral("Connection closed before full header was received"));
    case QAbstractSocket::SocketTimeoutError:
        return socket(QStringLiteral("Connection timed out"));
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return socket(errorString);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return client(QStringLiteral("HandshakeException: ") + errorString);
    default:
        return client(errorString);
    }
}

bool isDefaultPort(const QString &scheme, int port)
{
    return port < 0 || (scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443);
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

// ---- PHttpConnection --------------------------------------------------------------------------

PHttpConnection::PHttpConnection(QString origin, const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_origin(std::move(origin))
    , m_url(url)
{
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (secure) {
        auto *socket = new QSslSocket(this);
        QSslConfiguration configuration = socket->sslConfiguration();
        configuration.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        socket->setSslConfiguration(configuration);
        connect(socket, &QSslSocket::encrypted, this, &PHttpConnection::onConnected);
        m_socket = socket;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &PHttpConnection::onConnected);
    }
    // What the socket may read ahead of us; an answer is handed on as it comes, so this is all of
    // it that is ever held here.
    m_socket->setReadBufferSize(kReadBufferBytes);
    connect(m_socket, &QAbstractSocket::readyRead, this, &PHttpConnection::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &PHttpConnection::onSocketError);
    connect(m_socket, &QAbstractSocket::disconnected, this, &PHttpConnection::onSocketEnded);
}

void PHttpConnection::start()
{
    const QString host = m_url.host();
    if (auto *secure = qobject_cast<QSslSocket *>(m_socket))
        secure->connectToHostEncrypted(host, quint16(portOf(m_url)));
    else
        m_socket->connectToHost(host, quint16(portOf(m_url)));
}

PHttpConnection::~PHttpConnection()
{
    m_listener = nullptr;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QByteArray PHttpConnection::head(const PHttpRequest &request, bool decodeContent)
{
    const QUrl &url = request.url;
    // The request target as the network stack of Qt writes it.
    QUrl target = url;
    QUrl::FormattingOptions format = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    const QByteArray method = request.method.toUpper();

    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (!isDefaultPort(url.scheme().toLower(), url.port()))
        host += ':' + QByteArray::number(url.port());

    QByteArray head = method + ' ' + target.toEncoded(format) + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool hasUserAgent = false;
    bool hasAcceptEncoding = false;
    for (const auto &[name, value] : request.headers) {
        if (name.compare("Host", Qt::CaseInsensitive) == 0 || name.compare("Content-Length", Qt::CaseInsensitive) == 0
            || name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            continue; // ours
        hasUserAgent = hasUserAgent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
        hasAcceptEncoding = hasAcceptEncoding || name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0;
        head += name + ": " + value + "\r\n";
    }
    const bool sendsBody = !request.body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (sendsBody)
        head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    if (decodeContent && !hasAcceptEncoding)
        head += "Accept-Encoding: gzip, deflate\r\n";
    if (!hasUserAgent)
        head += "User-Agent: Mozilla/5.0\r\n";
    return head + "\r\n";
}

void PHttpConnection::send(const PHttpRequest &request, bool decodeContent, Listener *listener)
{
    m_listener = listener;
    m_keepAlive = false;
    m_decode = decodeContent;
    m_decoder.reset();
    m_parser = std::make_unique<PHttpResponseParser>(request.method.toUpper() == "HEAD");
    m_requestCloses = request.header("Connection").toLower().contains("close");
    m_pending = head(request, decodeContent) + request.body;
    if (m_closed) {
        failResponse(socketFailure(QAbstractSocket::RemoteHostClosedError, {}, m_url, false), true);
        return;
    }
    if (m_connected)
        writeRequest();
}

void PHttpConnection::writeRequest()
{
    if (m_pending.isEmpty())
        return;
    m_socket->write(std::exchange(m_pending, QByteArray()));
}

void PHttpConnection::abandon()
{
    if (m_listener)
        failResponse(std::make_exception_ptr(PClientException(QStringLiteral("Request aborted"), m_url)), false);
    else
        close();
}

void PHttpConnection::close()
{
    m_listener = nullptr;
    if (m_closed)
        return;
    m_closed = true;
    m_socket->disconnect(this);
    m_socket->abort();
    Q_EMIT closed();
}

void PHttpConnection::onConnected()
{
    m_connected = true;
    if (m_listener)
        writeRequest();
}

void PHttpConnection::onReadyRead()
{
    if (!m_listener) {
        // Bytes nobody asked for: the connection is out of step with its server.
        close();
        return;
    }
    readAvailable();
}

// Hands what the socket holds to the parser, a buffer at a time, while the answer still has a listener.
void PHttpConnection::readAvailable()
{
    while (m_listener && m_socket->bytesAvailable() > 0) {
        m_parser->append(m_socket->read(kReadBufferBytes));
        process();
    }
}

void PHttpConnection::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_closed)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onSocketEnded();
        return;
    }
    const bool headComplete = m_parser && m_parser->headComplete();
    const std::exception_ptr failure = socketFailure(error, m_socket->errorString(), m_url, headComplete);
    if (m_listener)
        failResponse(failure, false);
    else
        close();
}

void PHttpConnection::onSocketEnded()
{
    if (m_closed || m_ended)
        return;
    m_ended = true;
    if (!m_listener) {
        close();
        return;
    }
    // What came before the end is read first: a body framed by the connection's end ends here.
    readAvailable();
    if (!m_listener)
        return;
    m_parser->appendEnd();
    process();
    if (m_listener) // not reached: an ended answer ends or fails
        failResponse(socketFailure(QAbstractSocket::RemoteHostClosedError, {}, m_url, m_parser->headComplete()), false);
    close();
}

void PHttpConnection::failResponse(std::exception_ptr failure, bool resendable)
{
    Listener *listener = std::exchange(m_listener, nullptr);
    close();
    if (listener)
        listener->onResponseFailure(std::move(failure), resendable);
}

void PHttpConnection::process()
{
    while (m_listener) {
        PHttpResponseParser::Step step = m_parser->next();
        switch (step.kind) {
        case PHttpResponseParser::Step::needMore:
            return;
        case PHttpResponseParser::Step::head: {
            PHttpResponseHead head = m_parser->head();
            if (m_decode) {
                m_decoder = PHttpContentDecoder::forEncoding(head.header("Content-Encoding"));
                // The length of what was sent, not of the body handed on.
                if (m_decoder)
                    head.removeHeader("Content-Length");
            }
            m_listener->onResponseHead(head);
            break;
        }
        case PHttpResponseParser::Step::body:
            if (!m_decoder) {
                m_listener->onResponseBody(std::move(step.part));
                break;
            }
            if (!m_decoder->feed(step.part, [this](QByteArray piece) {
                    if (m_listener)
                        m_listener->onResponseBody(std::move(piece));
                    return m_listener != nullptr;
                })
                && m_listener) {
                failResponse(std::make_exception_ptr(PClientException(
                                 QStringLiteral("The response could not be read: ") + m_decoder->error(), m_url)),
                             false);
            }
            break;
        case PHttpResponseParser::Step::end: {
            if (m_decoder && !m_decoder->finish()) {
                failResponse(std::make_exception_ptr(PClientException(
                                 QStringLiteral("The response could not be read: ") + m_decoder->error(), m_url)),
                             false);
                return;
            }
            m_keepAlive = m_parser->keepsConnection() && !m_ended && !m_requestCloses;
            Listener *listener = std::exchange(m_listener, nullptr);
            listener->onResponseEnd();
            return;
        }
        case PHttpResponseParser::Step::closed:
            failResponse(socketFailure(QAbstractSocket::RemoteHostClosedError, {}, m_url, m_parser->headComplete()),
                         m_pending.isEmpty() && !m_parser->receivedAny());
            return;
        case PHttpResponseParser::Step::failure:
            failResponse(std::make_exception_ptr(
                             PClientException(QStringLiteral("The response could not be read: ") + step.what, m_url)),
                         false);
            return;
        }
    }
}

// ---- PHttpNetwork -----------------------------------------------------------------------------

PHttpNetwork::PHttpNetwork(QObject *parent)
    : QObject(parent)
{
}

PHttpNetwork::~PHttpNetwork()
{
    // Whoever still waits gets no connection: told at once, it fails instead of waiting on.
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    for (const Waiter &waiter : waiters)
        waiter.ready(nullptr);
    // A network may go from inside a callback of one of its connections (the last answer of a
    // client made for one request): the connections go later, once out of their own code.
    const QList<PHttpConnection *> connections = std::exchange(m_connections, {});
    for (PHttpConnection *connection : connections) {
        connection->disconnect(this);
        connection->setParent(nullptr);
        connection->abandon();
        connection->deleteLater();
    }
}

QString PHttpNetwork::originOf(const QUrl &url)
{
    return url.scheme().toLower() + QLatin1String("://") + url.host(QUrl::FullyEncoded).toLower() + QLatin1Char(':')
           + QString::number(portOf(url));
}

int PHttpNetwork::countFor(const QString &origin) const
{
    int count = 0;
    for (const PHttpConnection *connection : m_connections)
        count += connection->origin() == origin ? 1 : 0;
    return count;
}

int PHttpNetwork::connectionCount() const
{
    return int(m_connections.size());
}

PHttpConnection *PHttpNetwork::open(const QString &origin, const QUrl &url)
{
    auto *connection = new PHttpConnection(origin, url, this);
    m_connections.append(connection);
    connect(connection, &PHttpConnection::closed, this, [this, connection] { forget(connection); });
    connection->start();
    return connection;
}

void PHttpNetwork::forget(PHttpConnection *connection)
{
    if (!m_connections.removeOne(connection))
        return;
    if (QTimer *timer = m_idle.take(connection))
        timer->deleteLater();
    const QString origin = connection->origin();
    connection->disconnect(this);
    // Not a child any more: a network that goes meanwhile must not delete a connection whose code
    // may still be running.
    connection->setParent(nullptr);
    connection->deleteLater();
    // A place came free: the next waiter may open a connection.
    QMetaObject::invokeMethod(this, [this, origin] { serveWaiters(origin); }, Qt::QueuedConnection);
}

PHttpNetwork::Ticket PHttpNetwork::acquire(const QUrl &url, bool fresh, Ready ready)
{
    const Ticket ticket = m_nextTicket++;
    m_waiters.append(Waiter{ticket, url, fresh, std::move(ready)});
    serveWaiters(originOf(url));
    return ticket;
}

void PHttpNetwork::cancel(Ticket ticket)
{
    m_waiters.removeIf([ticket](const Waiter &waiter) { return waiter.ticket == ticket; });
}

void PHttpNetwork::serveWaiters(const QString &origin)
{
    for (;;) {
        const auto waiter = std::find_if(m_waiters.begin(), m_waiters.end(),
                                         [&origin](const Waiter &candidate) { return originOf(candidate.url) == origin; });
        if (waiter == m_waiters.end())
            return;
        if (waiter->fresh) {
            // Whatever is kept for this origin may have been closed by its server too.
            const auto idle = m_idle.keys();
            for (PHttpConnection *connection : idle) {
                if (connection->origin() == origin)
                    connection->close();
            }
        }
        PHttpConnection *connection = nullptr;
        for (auto idle = m_idle.begin(); idle != m_idle.end(); ++idle) {
            if (idle.key()->origin() == origin && idle.key()->isIdle()) {
                connection = idle.key();
                idle.value()->deleteLater();
                m_idle.erase(idle);
                break;
            }
        }
        if (!connection && countFor(origin) < kMaxConnectionsPerOrigin)
            connection = open(origin, waiter->url);
        if (!connection)
            return; // all in use: the first one given back goes to this waiter
        const Ready ready = std::move(waiter->ready);
        m_waiters.erase(waiter);
        ready(connection);
    }
}

void PHttpNetwork::release(PHttpConnection *connection, bool reusable)
{
    if (!connection || !m_connections.contains(connection))
        return;
    if (!reusable || !connection->keepsAlive() || !connection->isIdle()) {
        connection->close(); // forget() serves the waiters
        return;
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, connection, &PHttpConnection::close);
    timer->start(kIdleTimeout);
    m_idle.insert(connection, timer);
    const QString origin = connection->origin();
    QMetaObject::invokeMethod(this, [this, origin] { serveWaiters(origin); }, Qt::QueuedConnection);
}

void PHttpNetwork::closeIdle()
{
    const auto idle = m_idle.keys();
    for (PHttpConnection *connection : idle)
        connection->close();
}
