#include "http_server.h"

#include "http_connection.h"

#include <QTcpSocket>
#include <QTimer>


PHttpServer::PHttpServer(Handler handler, Limits limits, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_limits(limits)
{
    m_pool.setMaxThreadCount(m_limits.workerThreads);
    m_pool.setExpiryTimeout(-1);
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
    m_pool.waitForDone();
}

void PHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_connections.size() >= m_limits.maxConnections) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
                          "Content-Length: 79\r\nConnection: close\r\n\r\n"
                          "{\"code\":\"PGRST000\",\"message\":\"too many connections\",\"details\":null,\"hint\":null}");
            socket->disconnectFromHost();
            continue;
        }
        const quint64 id = m_nextId++;
        auto* connection = new PHttpConnection(socket, id, m_limits.requestTimeoutMs, this);
        m_connections.insert(id, connection);
        connect(connection, &PHttpConnection::requestReady, this, &PHttpServer::dispatch);
        connect(connection, &PHttpConnection::closed, this, [this](quint64 closedId) {
            if (auto connection = m_connections.take(closedId))
                connection->deleteLater();
        });
    }
}

void PHttpServer::dispatch(quint64 connectionId, const PServerRequest& request)
{
    m_pool.start([this, connectionId, request] {
        PServerResponse response;
        try {
            response = m_handler(request);
        } catch (...) {
            response = PServerResponse::json(
                500, QByteArray(R"({"code":"PGRST000","message":"internal server error","details":null,"hint":null})"));
        }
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
