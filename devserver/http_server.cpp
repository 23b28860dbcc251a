/*
 * Accepts TCP clients up to a connection limit and gives each a PHttpConnection keyed by a rising
 * id. Each finished request's handler runs on the thread pool. The answer is posted back to the
 * server thread by a queued call and delivered by id, so an answer for a connection that closed in
 * the meantime finds no entry and is skipped. Connections leave the table on their closed signal,
 * which also arms the heap-release timer.
 */
#include "http_server.h"

#include "http_connection.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

PHttpServer::PHttpServer(Handler handler, Limits limits, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_limits(limits)
    , m_budget(std::make_shared<PRequestBudget>(limits.requestBodyBudget))
{
    m_pool.setMaxThreadCount(m_limits.workerThreads);
    // An expiry of -1 keeps idle worker threads alive instead of ending them after a timeout.
    m_pool.setExpiryTimeout(-1);
    // What closed connections and the answers before held lies free in the heaps, which keep it for the next
    // requests: a second after connections close, once no handler runs, it goes back to the system.
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(1000);
    connect(&m_releaseTimer, &QTimer::timeout, this, [this] {
        // The timer re-arms itself while any handler runs, so the release waits for a quiet
        // second.
        if (m_pool.activeThreadCount() > 0)
            m_releaseTimer.start();
        else
            m_heapRelease.release();
    });
    connect(&m_server, &QTcpServer::newConnection, this, &PHttpServer::onNewConnection);
}

PHttpServer::~PHttpServer()
{
    close();
}

bool PHttpServer::listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

quint16 PHttpServer::port() const
{
    return m_server.serverPort();
}

QString PHttpServer::errorString() const
{
    return m_server.errorString();
}

void PHttpServer::close()
{
    m_server.close();
    for (const auto& connection : std::as_const(m_connections)) {
        if (connection)
            connection->deleteLater();
    }
    m_connections.clear();
    // Waiting for the pool leaves no task that would post an answer to this object after it is
    // destroyed.
    m_pool.waitForDone();
}

void PHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // A full table first tries to free an idle slot; only if that fails is the client turned
        // away.
        if (m_connections.size() >= m_limits.maxConnections && !closeLongestIdle()) {
            socket->setParent(this);
            // The refused socket deletes itself once its 503 has drained and it disconnects.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The Content-Length here has to equal the byte count of the JSON body that follows
            // it.
            socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
                          "Content-Length: 79\r\nConnection: close\r\n\r\n"
                          "{\"code\":\"PGRST000\",\"message\":\"too many connections\",\"details\":null,\"hint\":null}");
            socket->disconnectFromHost();
            continue;
        }
        const quint64 id = m_nextId++;
        PHttpConnection::Settings settings;
        settings.requestTimeoutMs = m_limits.requestTimeoutMs;
        settings.idleTimeoutMs = m_limits.idleTimeoutMs;
        settings.budget = m_budget;
        auto* connection = new PHttpConnection(socket, id, settings, this);
        m_connections.insert(id, connection);
        connect(connection, &PHttpConnection::requestReady, this, &PHttpServer::dispatch);
        connect(connection, &PHttpConnection::closed, this, [this](quint64 closedId) {
            // take removes the entry, so a late answer for this id finds nothing. closeLongestIdle
            // may have taken it already, and then only the timer is armed.
            if (auto connection = m_connections.take(closedId))
                connection->deleteLater();
            if (!m_releaseTimer.isActive())
                m_releaseTimer.start();
        });
    }
}

bool PHttpServer::closeLongestIdle()
{
    QList<QPointer<PHttpConnection>> idle;
    for (const auto& connection : std::as_const(m_connections)) {
        if (connection && connection->isIdle())
            idle.append(connection);
    }
    // Oldest idleSince first, so the connection waiting longest loses its slot first.
    std::sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a->idleSince() < b->idleSince(); });
    for (const QPointer<PHttpConnection>& connection : std::as_const(idle)) {
        // Taking in what has arrived may end a connection (its client closed it): that made room as well.
        if (connection && connection->stillIdle()) {
            // Taken from the table here because closeIdle's disconnect may finish later; the later
            // closed signal then finds no entry.
            const quint64 id = connection->id();
            connection->closeIdle();
            if (const auto closed = m_connections.take(id))
                closed->deleteLater();
        }
        // Checked after each candidate, so only as many connections close as are needed to drop
        // below maxConnections.
        if (m_connections.size() < m_limits.maxConnections)
            return true;
    }
    return false;
}

void PHttpServer::dispatch(quint64 connectionId, const PServerRequest& request, const PRequestBudget::Hold& hold)
{
    // The request (and with it the body's share of the budget) is let go with the task, once the handler is done.
    m_pool.start([this, connectionId, request, hold] {
        m_heapRelease.noteWorkerThread();
        PServerResponse response;
        try {
            // Any exception from the handler becomes a 500 JSON answer instead of leaving the
            // worker thread.
            response = m_handler(request);
        } catch (...) {
            response = PServerResponse::json(
                500, QByteArray(R"({"code":"PGRST000","message":"internal server error","details":null,"hint":null})"));
        }
        // Queued to the server's thread, where the connections and their sockets live.
        QMetaObject::invokeMethod(
            this,
            [this, connectionId, response] {
                if (response.delayMs > 0)
                    QTimer::singleShot(response.delayMs, this, [this, connectionId, response] { deliver(connectionId, response); });
                else
                    deliver(connectionId, response);
            },
            Qt::QueuedConnection);
    });
}

void PHttpServer::deliver(quint64 connectionId, const PServerResponse& response)
{
    const QPointer<PHttpConnection> connection = m_connections.value(connectionId);
    if (connection)
        connection->send(response);
}
