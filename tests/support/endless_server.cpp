/*
 * Serves canned HTTP answers on a loopback port from a thread of its own, for client tests. Once a
 * request's head and its Content-Length body are in, it writes one of two answers. Either it sends
 * a fixed head followed by blocks of 'x' up to limit bytes, or, for an object made by whole(), it
 * sends that answer as it is and then closes. bytesWritten drives the writing, and bytesSent()
 * counts only the 'x' blocks.
 */
#include "tests/support/endless_server.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

PEndlessServer::PEndlessServer(QByteArray head, qint64 limit)
    : PEndlessServer(std::move(head), limit, {})
{
}

PEndlessServer::PEndlessServer(QByteArray head, qint64 limit, QByteArray whole)
    : m_head(std::move(head))
    , m_limit(limit)
    , m_whole(std::move(whole))
{
    m_thread.start();
    moveToThread(&m_thread);
    // Blocks until the server listens, so port() and url() are valid as soon as the constructor
    // returns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_server = new QTcpServer(this);
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
            connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        },
        Qt::BlockingQueuedConnection);
}

PEndlessServer PEndlessServer::whole(QByteArray answer)
{
    return PEndlessServer({}, 0, std::move(answer));
}

PEndlessServer::~PEndlessServer()
{
    // The server is deleted on its own thread before that thread is stopped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            delete m_server;
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QByteArray PEndlessServer::headOf(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
}

QUrl PEndlessServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

quint16 PEndlessServer::port() const
{
    return m_port;
}

qint64 PEndlessServer::bytesSent() const
{
    return m_sent.loadRelaxed();
}

void PEndlessServer::beforeAnswering(std::function<void()> hook)
{
    QMetaObject::invokeMethod(
        this, [this, hook = std::move(hook)]() mutable { m_beforeAnswering = std::move(hook); },
        Qt::BlockingQueuedConnection);
}

void PEndlessServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto request = std::make_shared<QByteArray>();
        // Bytes written after the head; each connection has its own counter, shared by its two
        // lambdas.
        auto sent = std::make_shared<qint64>(-1); // -1: the request is not in yet
        const auto feed = [this, socket, sent] {
            static const QByteArray block(64 * 1024, 'x');
            const bool whole = !m_whole.isEmpty();
            const qint64 limit = whole ? m_whole.size() : m_limit;
            // Writing pauses once 1 MiB is queued, and the next bytesWritten calls feed again, so
            // memory stays bounded however large limit is.
            while (*sent >= 0 && *sent < limit && socket->bytesToWrite() < 1024 * 1024) {
                const QByteArray part = whole ? m_whole.mid(*sent, block.size()) : block;
                socket->write(part);
                *sent += part.size();
                if (!whole)
                    m_sent.fetchAndAddRelaxed(part.size());
            }
            if (whole && *sent >= limit && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, sent, feed] {
            request->append(socket->readAll());
            const qsizetype headEnd = request->indexOf("\r\n\r\n");
            if (*sent >= 0 || headEnd < 0)
                return;
            // The header name is matched without regard to case; "Content-Length: 5" waits for 5
            // body bytes after the blank line, and no header means no body.
            const qsizetype length = request->toLower().indexOf("content-length:");
            const qsizetype lineEnd = length < 0 ? -1 : request->indexOf("\r\n", length);
            const qsizetype bodyLength = length < 0 ? 0 : request->mid(length + 15, lineEnd - length - 15).trimmed().toLongLong();
            if (request->size() < headEnd + 4 + bodyLength)
                return;
            // The hook runs on the server thread before any byte of the answer is written.
            if (m_beforeAnswering)
                m_beforeAnswering();
            if (m_whole.isEmpty())
                socket->write(m_head);
            *sent = 0;
            feed();
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
