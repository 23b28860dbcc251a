#pragma once

#include "server_request.h"
#include "server_response.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

// One client connection of the HTTP server: reads HTTP/1.1 requests (Content-Length bodies, keep-alive,
// Expect: 100-continue) one at a time and writes the answers. Malformed requests get a 4xx and the
// connection is closed.
//
// What a client can make the server hold is bounded: bytes are taken from the socket only as far as the
// current request needs them (further requests wait in the system's socket buffers), and while more than
// maxPendingOutput bytes of answers wait to be sent, no further request is read. Time is bounded too: from
// the moment the connection is ready for a request (when it opens, and after each answer), the client has
// the request deadline to send it whole; a connection that sends nothing in that time is closed, one that
// sends part of a request gets 408, and one that takes none of the bytes of its answers for that long is
// dropped.
class PHttpConnection : public QObject
{
    Q_OBJECT

public:
    PHttpConnection(QTcpSocket* socket, quint64 id, int requestTimeoutMs, QObject* parent = nullptr);

    quint64 id() const { return m_id; }
    void send(const PServerResponse& response);

    static constexpr qsizetype maxHeadSize = 64 * 1024;
    static constexpr qint64 maxBodySize = 10 * 1024 * 1024;
    // Answers waiting to be sent beyond this stop the reading of further requests.
    static constexpr qint64 maxPendingOutput = 256 * 1024;

Q_SIGNALS:
    void requestReady(quint64 connectionId, const PServerRequest& request);
    void closed(quint64 connectionId);

private:
    void readAvailable();
    void processBuffer();
    void resume();
    bool outputBacklogged() const;
    void onBytesWritten();
    void onRequestTimeout();
    void drop();
    bool parseHead(const QByteArray& head);
    void fail(int status, const QByteArray& message);
    void write(const PServerResponse& response, bool headOnly);

    QTcpSocket* m_socket;
    quint64 m_id;
    QByteArray m_buffer;
    PServerRequest m_request;
    qint64 m_bodyLength = -1;
    bool m_busy = false;
    bool m_requestWasHead = false;
    bool m_keepAlive = true;
    bool m_closing = false;
    bool m_closedSignalled = false;
    // Runs while the connection waits for a request (from the moment it is ready for one until the request
    // is complete).
    QTimer m_requestTimer;
    // Runs while answer bytes wait to be sent; restarted whenever the client takes some.
    QTimer m_writeTimer;
};
