/*
 * Keeps one instance per user on a named local socket. start first tries to hand the links to a
 * running instance and listens only when none answers, taking over a leftover name that nobody
 * answers on. A later instance sends its links as UTF-8 lines ended by an empty line. readMessage
 * reads each connection bit by bit and keeps a running byte count in a socket property. It emits
 * each link within bounds and, on the empty line, activationRequested. A message over the byte
 * limit aborts the connection.
 */
#include "host/link_handover.h"

#include <QLocalSocket>
#include <QUrl>
#include <QVariant>

namespace {
// One message per connection: links, one a line, ended by an empty line.
constexpr qint64 maxMessageBytes = 64 * 1024;
// Dynamic property on each socket holding the bytes read so far, or -1 once the message is over;
// before it is set it reads as 0.
constexpr char messageBytesProperty[] = "parlivoMessageBytes";
} // namespace

PLinkHandover::PLinkHandover(QString serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{
    // UserAccessOption limits the socket to the user who created it.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
}

PLinkHandover::~PLinkHandover() = default;

QString PLinkHandover::defaultServerName()
{
    // USER is tried first, then USERNAME; when neither is set, the fixed word user is used.
    const QByteArray user = qgetenv("USER").isEmpty() ? qgetenv("USERNAME") : qgetenv("USER");
    return QStringLiteral("parlivo-links-") + QString::fromLocal8Bit(user.isEmpty() ? QByteArray("user") : user);
}

QStringList PLinkHandover::linksFromArguments(const QStringList &arguments)
{
    QStringList links;
    for (const QString &argument : arguments) {
        if (!PDeepLinkPlugin::isWithinLinkBounds(argument))
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        // A one-letter scheme is rejected, so a Windows path such as C:\file is not taken as a
        // link. Arguments that begin with - are options, not links.
        if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1 && !argument.startsWith(QLatin1Char('-')))
            links << argument;
    }
    return links;
}

PLinkHandover::Start PLinkHandover::start(const QStringList &links, int timeoutMs)
{
    // Two tries: an instance that starts at the same moment may take the name between our forward
    // and our listen; then it answers the second forward.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (forwardToRunningInstance(links, timeoutMs))
            return Start::Forwarded;
        if (listen(timeoutMs))
            return Start::Listening;
    }
    return Start::Failed;
}

bool PLinkHandover::forwardToRunningInstance(const QStringList &links, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QString &link : links)
        message += link.toUtf8() + '\n';
    message += '\n';
    socket.write(message);
    // Fails only when the write did not finish and bytes are still queued.
    if (!socket.waitForBytesWritten(timeoutMs) && socket.bytesToWrite() > 0)
        return false;
    socket.disconnectFromServer();
    // The socket can already be unconnected when nothing is pending; only otherwise is there a
    // wait.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool PLinkHandover::listen(int probeTimeoutMs)
{
    if (m_server.isListening())
        return true;
    if (!m_server.listen(m_serverName)) {
        // The name is taken. Only a name nobody answers on (left by a crashed instance) is ours
        // to take over: a live instance keeps it.
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        // Someone answered, so a live instance holds the name and this one does not listen.
        if (probe.waitForConnected(probeTimeoutMs)) {
            probe.abort();
            return false;
        }
        QLocalServer::removeServer(m_serverName);
        if (!m_server.listen(m_serverName))
            return false;
    }
    // This is connected only after a successful listen, and listen returns early once listening,
    // so the handler is connected at most once.
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Reads at once as well, because data may have arrived before readyRead was connected.
            readMessage(socket);
        }
    });
    return true;
}

void PLinkHandover::readMessage(QLocalSocket *socket)
{
    if (socket->property(messageBytesProperty).toLongLong() < 0)
        return; // the message of this connection has ended: anything after it is ignored
    qint64 received = socket->property(messageBytesProperty).toLongLong();
    while (socket->canReadLine()) {
        // Reading up to one byte past the limit means an over-long line still pushes the count
        // over the limit.
        const QByteArray raw = socket->readLine(maxMessageBytes + 1);
        received += raw.size();
        if (received > maxMessageBytes)
            break;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) {
            socket->setProperty(messageBytesProperty, qint64(-1));
            // The empty line ends the message. Later data is ignored, the connection is closed,
            // and the window is asked to come forward even when no links were sent.
            socket->disconnectFromServer();
            Q_EMIT activationRequested();
            return;
        }
        // Lines outside the link bounds are dropped, and the connection goes on.
        if (PDeepLinkPlugin::isWithinLinkBounds(line))
            Q_EMIT linkReceived(line);
    }
    // Also counts unread bytes, such as a partial line with no newline yet. Example: 65000 bytes
    // read plus 600 waiting gives 65600, which is over 65536, so the connection is aborted.
    if (received + socket->bytesAvailable() > maxMessageBytes) {
        socket->setProperty(messageBytesProperty, qint64(-1));
        socket->abort();
        return;
    }
    socket->setProperty(messageBytesProperty, received);
}
