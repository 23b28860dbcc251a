#pragma once

#include "request_budget.h"
#include "server_request.h"
#include "server_response.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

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
// dropped. A connection that waits for its next request without a byte of it is idle: it is closed after the
// idle time (shorter than the request deadline), and the server may close the longest-idle one at once to make
// room for a new client. A body larger than unbudgetedBodySize is read only when the server's request budget
// holds its declared length (503 otherwise), into one buffer of that length.
class PHttpConnection : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        int requestTimeoutMs = 30000;
        int idleTimeoutMs = 5000;
        std::shared_ptr<PRequestBudget> budget;
    };

    PHttpConnection(QTcpSocket* socket, quint64 id, const Settings& settings, QObject* parent = nullptr);

    quint64 id() const { return m_id; }
    void send(const PServerResponse& response);
    // Waiting for a request with nothing of it received and nothing of an answer left to send.
    bool isIdle() const;
    // isIdle() once the bytes that have arrived in the system's buffers are taken in (which may end the
    // connection, when its client closed it).
    bool stillIdle();
    // When the connection last became ready for a request.
    std::chrono::steady_clock::time_point idleSince() const { return m_idleSince; }
    // Closes an idle connection without an answer, as after its idle time.
    void closeIdle();

    static constexpr qsizetype maxHeadSize = 64 * 1024;
    static constexpr qint64 maxBodySize = 10 * 1024 * 1024;
    // Answers waiting to be sent beyond this stop the reading of further requests.
    static constexpr qint64 maxPendingOutput = 256 * 1024;
    // Bodies up to this size (like heads) are bounded per connection and take nothing of the budget, so
    // that large bodies filling it hold up no sign-in or other small request.
    static constexpr qint64 unbudgetedBodySize = 64 * 1024;

Q_SIGNALS:
    // `hold` keeps the body's share of the request budget until the last copy of it is let go.
    void requestReady(quint64 connectionId, const PServerRequest& request, const PRequestBudget::Hold& hold);
    void closed(quint64 connectionId);

private:
    void readAvailable();
    void processBuffer();
    void resume();
    bool outputBacklogged() const;
    void onBytesWritten();
    void onRequestTimeout();
    void onIdleTimeout();
    void markReadyForRequest();
    bool startBody();
    // Gives up the body being read and its share of the budget.
    void releaseBody();
    void drop();
    bool parseHead(const QByteArray& head);
    void fail(int status, const QByteArray& message);
    void write(const PServerResponse& response, bool headOnly);

    QTcpSocket* m_socket;
    quint64 m_id;
    std::shared_ptr<PRequestBudget> m_budget;
    // The head being read, or bytes of the next request (a head is read ahead in chunks).
    QByteArray m_buffer;
    PServerRequest m_request;
    qint64 m_bodyLength = -1;
    // The body of the current request: allocated once at its declared length, filled up to m_bodyReceived.
    QByteArray m_body;
    qint64 m_bodyReceived = 0;
    PRequestBudget::Hold m_bodyHold;
    bool m_busy = false;
    bool m_requestWasHead = false;
    bool m_keepAlive = true;
    bool m_closing = false;
    bool m_closedSignalled = false;
    // Runs while the connection waits for a request (from the moment it is ready for one until the request
    // is complete).
    QTimer m_requestTimer;
    // Runs while the connection is idle.
    QTimer m_idleTimer;
    std::chrono::steady_clock::time_point m_idleSince;
    // Runs while answer bytes wait to be sent; restarted whenever the client takes some.
    QTimer m_writeTimer;
};
