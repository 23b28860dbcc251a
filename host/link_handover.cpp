#include "host/link_handover.h"

#include <QLocalSocket>
#include <QUrl>

namespace {
constexpr qint64 maxMessageBytes = 64 * 1024;
}

PLinkHandover::PLinkHandover(QString serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
}

PLinkHandover::~PLinkHandover() = default;

QString PLinkHandover::defaultServerName()
{
    const QByteArray user = qgetenv("USER").isEmpty() ? qgetenv("USERNAME") : qgetenv("USER");
    return QStringLiteral("parlivo-links-") + QString::fromLocal8Bit(user.isEmpty() ? QByteArray("user") : user);
}

QStringList PLinkHandover::linksFromArguments(const QStringList &arguments)
{
    QStringList links;
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1 && !argument.startsWith(QLatin1Char('-')))
            links << argument;
    }
    return links;
}

bool PLinkHandover::forwardToRunningInstance(const QStringList &links, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    for (const QString &link : links)
        socket.write(link.toUtf8() + '\n');
    socket.write("\n"); // an empty line ends the message
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool PLinkHandover::listen()
{
    if (!m_server.listen(m_serverName)) {
        // A server left over by a crashed instance: nobody answers on it, so take its name.
        QLocalServer::removeServer(m_serverName);
        if (!m_server.listen(m_serverName))
            return false;
    }
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLinks(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            readLinks(socket);
        }
    });
    return true;
}

void PLinkHandover::readLinks(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > maxMessageBytes) {
        socket->abort();
        return;
    }
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine()).trimmed();
        if (line.isEmpty()) {
            socket->disconnectFromServer();
            return;
        }
        Q_EMIT linkReceived(line);
    }
}
