#pragma once

#include "server_request.h"
#include "server_response.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QThreadPool>

#include <functional>

class PHttpConnection;

// A small HTTP/1.1 server. Each request is answered by the handler on a worker thread (the handler talks to
// PostgreSQL synchronously); the answer is written back on the server's thread, after its delayMs when it has
// one (a timer, so a delayed answer holds no worker). Connections beyond the limit are answered 503 and closed.
class PHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<PServerResponse(const PServerRequest&)>;

    struct Limits
    {
        int workerThreads = 8;
        int maxConnections = 256;
        int requestTimeoutMs = 30000;
    };

    PHttpServer(Handler handler, Limits limits, QObject* parent = nullptr);
    ~PHttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    // Stops accepting, drops open connections and waits for running handlers.
    void close();

private:
    void onNewConnection();
    void dispatch(quint64 connectionId, const PServerRequest& request);
    void deliver(quint64 connectionId, const PServerResponse& response);

    Handler m_handler;
    Limits m_limits;
    QTcpServer m_server;
    QThreadPool m_pool;
    QHash<quint64, QPointer<PHttpConnection>> m_connections;
    quint64 m_nextId = 1;
};
