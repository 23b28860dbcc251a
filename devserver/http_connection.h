#pragma once

#include "server_request.h"
#include "server_response.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

// One client connection of the HTTP server: reads HTTP/1.1 requests (Content-Length bodies, keep-alive,
// Expect: 100-continue) one at a time and writes the answers. Malformed requests get a 4xx and the
// connection is closed. The connection never holds more than one request head and body of unread bytes
// (further bytes stay in the system's socket buffers until a request is done), and a request must arrive
// whole within the request deadline.
class PHttpConnection : public QObject
{
    Q_OBJECT

public:
    PHttpConnection(QTcpSocket* socket, quint64 id, int requestTimeoutMs, QObject* parent = nullptr);

    quint64 id() const { return m_id; }
    void send(const PServerResponse& response);

    static constexpr qsizetype maxHeadSize = 64 * 1024;
    static constexpr qint64 maxBodySize = 10 * 1024 * 1024;

Q_SIGNALS:
    void requestReady(quint64 connectionId, const PServerRequest& request);
    void closed(quint64 connectionId);

private:
    void onReadyRead();
    void readAvailable();
    void processBuffer();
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
    QTimer m_idleTimer;
    // Runs from the first byte of a request until its body is complete.
    QTimer m_requestTimer;
};
