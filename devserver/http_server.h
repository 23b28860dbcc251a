#pragma once

#include "heap_release.h"
#include "request_budget.h"
#include "server_request.h"
#include "server_response.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

class PHttpConnection;

// A small HTTP/1.1 server. Each request is answered by the handler on a worker thread (the handler talks to
// PostgreSQL synchronously); the answer is written back on the server's thread, after its delayMs when it has
// one (a timer, so a delayed answer holds no worker). When every connection slot is taken, a new client gets the
// slot of the connection idle the longest; when none is idle, it is answered 503 and closed. Request bodies share
// one budget across all connections (see PHttpConnection). A second after connections close, once no handler runs,
// the memory the heaps hold free goes back to the system (PHeapRelease).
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
        // How long a keep-alive connection may wait for its next request without a byte of it.
        int idleTimeoutMs = 5000;
        // Request bodies held at once across all connections (bodies of a request head's size excepted).
        qint64 requestBodyBudget = 64 * 1024 * 1024;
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
    // Frees a slot by closing the connection idle the longest; false when none is idle.
    bool closeLongestIdle();
    void dispatch(quint64 connectionId, const PServerRequest& request, const PRequestBudget::Hold& hold);
    void deliver(quint64 connectionId, const PServerResponse& response);

    Handler m_handler;
    Limits m_limits;
    QTcpServer m_server;
    QThreadPool m_pool;
    std::shared_ptr<PRequestBudget> m_budget;
    PHeapRelease m_heapRelease{m_pool};
    QTimer m_releaseTimer;
    QHash<quint64, QPointer<PHttpConnection>> m_connections;
    quint64 m_nextId = 1;
};
