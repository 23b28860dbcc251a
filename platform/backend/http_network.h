#pragma once

#include "platform/backend/http_response_parser.h"
#include "platform/backend/http_transport.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class PHttpContentDecoder;

// One HTTP/1.1 connection (plain, or TLS for https) to one origin, carrying one request at a time.
//
// It reads the answer as its bytes arrive, through a socket buffer of kReadBufferBytes, and hands it
// on at once: the head, then the body (decoded from gzip or deflate when asked), then the end. So
// nothing of an answer is held here beyond one socket buffer, whatever its status: whoever listens
// counts the body and drops the connection the moment it has enough. (The network stack of Qt holds
// the body of a 401 or 407 until it ended, to look for a challenge in it, whatever read limit it was
// given: an endless one filled the memory.)
class PHttpConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    // Hears the answer to the request in progress; nothing more once told its end or a failure.
    class Listener
    {
    public:
        virtual void onResponseHead(const PHttpResponseHead &head) = 0;
        virtual void onResponseBody(QByteArray part) = 0;
        virtual void onResponseEnd() = 0;
        // resendable: the connection closed after the request went out and before any byte of the
        // answer came (a kept connection the server had closed, say): the request may go again.
        virtual void onResponseFailure(std::exception_ptr failure, bool resendable) = 0;

    protected:
        ~Listener() = default;
    };

    PHttpConnection(QString origin, const QUrl &url, QObject *parent);
    ~PHttpConnection() override;
    // Starts connecting (the signals are wired by then).
    void start();

    const QString &origin() const { return m_origin; }
    // Whether it can carry a request: not closed, and no request in progress.
    bool isIdle() const { return !m_closed && !m_listener; }
    bool isClosed() const { return m_closed; }

    // Sends the request (once connected). decodeContent: ask for gzip/deflate and decode the body.
    void send(const PHttpRequest &request, bool decodeContent, Listener *listener);
    // Whether the answer that ended leaves the connection ready for another request.
    bool keepsAlive() const { return !m_closed && m_keepAlive; }
    // Drops the socket; a listener hears nothing more.
    void close();
    // Drops the socket; a listener hears that its request was aborted.
    void abandon();

    // The request as written on the wire (request line and headers).
    static QByteArray head(const PHttpRequest &request, bool decodeContent);

Q_SIGNALS:
    // The socket closed or failed: the connection carries nothing more.
    void closed();

private:
    void onConnected();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketEnded();
    void writeRequest();
    void readAvailable();
    void process();
    void failResponse(std::exception_ptr failure, bool resendable);

    QString m_origin;
    QUrl m_url;
    QAbstractSocket *m_socket = nullptr;
    bool m_connected = false;
    bool m_closed = false;
    bool m_ended = false; // the peer closed its side
    bool m_keepAlive = false;
    bool m_requestCloses = false; // the request asked for the connection to close
    QByteArray m_pending; // the request, until the socket is connected (empty once written)
    Listener *m_listener = nullptr;
    std::unique_ptr<PHttpResponseParser> m_parser;
    bool m_decode = false;
    std::unique_ptr<PHttpContentDecoder> m_decoder;
};

// The connections of HTTP clients: at most kMaxConnectionsPerOrigin to one origin (scheme, host,
// port) at a time, kept open between requests (for kIdleTimeout) when their answers allow it;
// requests beyond that wait for a connection in the order they came. Lives on one thread, with
// the clients that send over it.
class PHttpNetwork : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxConnectionsPerOrigin = 6;
    static constexpr std::chrono::milliseconds kIdleTimeout{60000};

    using Ticket = quint64;
    using Ready = std::function<void(PHttpConnection *)>;

    explicit PHttpNetwork(QObject *parent = nullptr);
    ~PHttpNetwork() override;

    // Hands `ready` a connection to the URL's origin, now or once one is free; the connection is the
    // caller's until release(). A network destroyed first hands it none (null). fresh: a new connection, not a kept one (whose server may have
    // closed it meanwhile). Returns the ticket that cancel() takes while the caller still waits.
    Ticket acquire(const QUrl &url, bool fresh, Ready ready);
    void cancel(Ticket ticket);
    // Gives a connection back: kept for the next request when its last answer allows (reusable and
    // keepsAlive()), closed otherwise.
    void release(PHttpConnection *connection, bool reusable);
    // Closes every connection that waits for a request.
    void closeIdle();
    int connectionCount() const;

    // For those who watch the traffic (tests): the client sent a request, or gave one up before its
    // answer ended (a time-out, a cancellation, an answer over its limits).
    void noteSent(const QUrl &url) { Q_EMIT requestSent(url); }
    void noteAbandoned(const QUrl &url) { Q_EMIT requestAbandoned(url); }

Q_SIGNALS:
    void requestSent(const QUrl &url);
    void requestAbandoned(const QUrl &url);

private:
    struct Waiter
    {
        Ticket ticket;
        QUrl url;
        bool fresh;
        Ready ready;
    };

    static QString originOf(const QUrl &url);
    PHttpConnection *open(const QString &origin, const QUrl &url);
    void forget(PHttpConnection *connection);
    // Serves the first waiter of the origin that can be served now.
    void serveWaiters(const QString &origin);
    int countFor(const QString &origin) const;

    QList<PHttpConnection *> m_connections; // open ones: busy and idle
    QHash<PHttpConnection *, QTimer *> m_idle;
    QList<Waiter> m_waiters;
    Ticket m_nextTicket = 1;
};
