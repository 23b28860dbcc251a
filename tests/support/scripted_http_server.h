#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

using PHeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the scripted server received it.
struct PRecordedRequest
{
    QByteArray method;
    QByteArray target;      // the request target exactly as sent ("/a?b"; "http://host/a?b" to a proxy)
    QString path;           // percent-decoded, without the query
    QByteArray rawPath;     // the path exactly as sent
    QByteArray rawQuery;    // everything after '?', exactly as sent (empty when none)
    QUrlQuery query;
    QByteArray httpVersion; // "HTTP/1.1"
    PHeaderList headers;    // names as sent, in order
    QByteArray body;
    int connectionId = 0;   // which connection carried it (1, 2, … in order of acceptance)

    QByteArray header(const QByteArray &name) const; // case-insensitive; first match; empty when absent
    bool hasHeader(const QByteArray &name) const;
    QJsonDocument json() const;                       // the body parsed as JSON (null when it is not JSON)
};

// What the server answers to one request.
//
// Sequence: the connection is dropped (dropConnection), or the reply waits for releaseHeld()
// (holdUntilReleased), then headerDelayMs, then the status line and headers (a `cut` closes the
// connection after either). The body follows: `body` at once when `chunks` is empty, otherwise each
// chunk after a pause of chunkDelayMs (the pause comes before every chunk, the first included, so a
// large delay gives "headers now, body never").
//
// Framing: Content-Length is the real body size unless declaredLength says otherwise. A declared
// length larger than what is sent makes the server close the connection after the body (a truncated
// body). declaredLength = -1 sends no Content-Length and closes the connection to end the body.
// chunkedEncoding sends Transfer-Encoding: chunked (each chunk one HTTP chunk) and no Content-Length.
// Headers given in `headers` are sent as they are; a Content-Length given there replaces ours.
//
// raw: the reply is exactly these bytes (status line, fields, framing and body as a test writes
// them: a framing no honest server sends), nothing added; the connection stays open for the next
// request unless the request asked to close it.
//
// lateBytes: bytes of this reply that reach the client late: they are written on the connection when
// its next request arrives, in front of that request's reply, as a server's that sends a body after
// a 204, a 304 or an answer to HEAD, or more bytes than it declared, and keeps the connection open.
// They come after the client has taken the reply for whole, and never reach a new connection.
//
// endless: the body never ends. `body` (1 KiB of "x" when empty) is sent again and again, as fast as
// the client takes it, with no Content-Length (chunked when chunkedEncoding); after kEndlessBytes the
// server stops sending but keeps the body open, so a client that reads on unbounded fails only at its
// time-out (and holds kEndlessBytes meanwhile, instead of filling the machine's memory).
//
// tunnelTo: the answer of a proxy that opens the tunnel a CONNECT asked for: "200 Connection
// established" (with the reply's `headers` as they are given), then the connection carries bytes both ways between the client and 127.0.0.1 at
// this port (whatever host the CONNECT named) until either side closes. No later request is read
// on it.
struct PScriptedReply
{
    // Where the connection closes in the middle of the reply (dropConnection closes it before the
    // first byte; a declaredLength larger than the body closes it inside the body).
    enum class Cut { none, afterStatusLine, afterHeaders };

    int status = 200;
    PHeaderList headers;
    QByteArray body;
    QList<QByteArray> chunks; // sent one by one when not empty (then `body` is ignored)
    int headerDelayMs = 0;
    int chunkDelayMs = 0;
    bool holdUntilReleased = false;
    bool dropConnection = false; // close the connection without any reply
    Cut cut = Cut::none;
    std::optional<qint64> declaredLength;
    bool chunkedEncoding = false;
    bool endless = false;
    std::optional<QByteArray> raw;
    QByteArray lateBytes;
    std::optional<quint16> tunnelTo;

    static constexpr qint64 kEndlessBytes = 256LL * 1024 * 1024;

    static PScriptedReply json(int status, QByteArray body, PHeaderList extraHeaders = {});
    // A reply with the given content type (omitted when empty).
    static PScriptedReply content(int status, QByteArray contentType, QByteArray body,
                                  PHeaderList extraHeaders = {});
    static PScriptedReply dropped();
    // A body that never ends (see `endless`).
    static PScriptedReply endlessBody(int status, QByteArray contentType, bool chunked = false);
    // `reply` up to the cut, then the connection closes.
    static PScriptedReply cutAt(Cut cut, PScriptedReply reply);
    // A reply of exactly these bytes (see `raw`).
    static PScriptedReply rawBytes(QByteArray bytes);
    // A tunnel to 127.0.0.1:port (see `tunnelTo`).
    static PScriptedReply tunnel(quint16 port);
};
Q_DECLARE_METATYPE(PScriptedReply)

// A scripted HTTP/1.1 server on 127.0.0.1 with a free port, for client tests.
//
// Each request is recorded, then answered by the route for its method and path, else by the next
// queued reply (FIFO), else by the fallback handler when one is set, else by the default reply (404
// with a JSON body). Connections are kept alive
// unless the request or the reply says otherwise, and many connections are served in parallel.
// Request bodies are read by their Content-Length. Everything runs on the thread that owns the server.
//
// Note on dropped connections: the clients (PHttpNetwork) send a read (GET, HEAD) once more when the
// kept connection it went over closes before any byte of the reply; nothing else, and nothing that
// went over a new connection, is sent again. To make a client see the drop of a read on a kept
// connection, script it for the second send too (enqueue it twice, route to it, or make it the
// default reply). A request in absolute form (sent to a proxy) is recorded by the path and query of
// its URL, and the whole target in `target`.
class PScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<PScriptedReply(const PRecordedRequest &)>;

    explicit PScriptedHttpServer(QObject *parent = nullptr);
    ~PScriptedHttpServer() override;

    QUrl url() const; // http://127.0.0.1:<port>
    // url() with the given path (and query, when the argument has one).
    QUrl url(const QString &pathAndQuery) const;
    quint16 port() const;

    void enqueue(PScriptedReply reply);
    // An empty method matches any method. A later route for the same method and path replaces the earlier.
    void route(QByteArray method, QString path, Handler handler);
    void setDefaultReply(PScriptedReply reply);
    // Answers what no route and no queued reply answers (instead of the default reply).
    void setFallback(Handler handler);
    int queuedReplies() const;

    // Lets every reply that waits for it go on (replies held later wait for the next call).
    void releaseHeld();
    int heldReplies() const;

    QList<PRecordedRequest> requests() const;
    PRecordedRequest lastRequest() const; // empty when none
    int requestCount() const;
    // Processes events until `count` requests have arrived or the time is up.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Bytes of endless bodies the server wrote so far (into the connection's buffers).
    qint64 endlessBytesSent() const { return m_endlessBytesSent; }

    int openConnections() const;
    int acceptedConnections() const; // all connections accepted since start (or since clear())
    // Processes events until exactly `count` connections are open or the time is up.
    bool waitForOpenConnections(int count, int timeoutMs = 5000);
    // Closes every open connection at once (without a reply to what is pending).
    void closeAllConnections();

    // Forgets recorded requests, queued replies and routes; the default reply becomes the 404 again.
    void clear();

Q_SIGNALS:
    void requestReceived(int index);

private:
    struct Connection;

    void onNewConnection();
    void onReadyRead(Connection *connection);
    void onDisconnected(Connection *connection);
    void processNext(Connection *connection);
    PScriptedReply replyFor(const PRecordedRequest &request);
    void startReply(Connection *connection);
    void sendHead(Connection *connection);
    void sendChunk(Connection *connection, int index);
    void finishReply(Connection *connection);
    void writeBodyPart(Connection *connection, const QByteArray &part);
    // Keeps an endless body's writes ahead of the client.
    void feedEndless(Connection *connection);
    // Reads no more requests and closes once what was written is out.
    void closeConnection(Connection *connection);
    // Makes the connection a tunnel to 127.0.0.1:port.
    void openTunnel(Connection *connection, quint16 port);

    QTcpServer *m_server = nullptr;
    QList<Connection *> m_connections;
    QList<Connection *> m_held; // connections whose reply waits for releaseHeld()
    QList<PRecordedRequest> m_requests;
    QList<PScriptedReply> m_queue;
    QHash<QPair<QByteArray, QString>, Handler> m_routes;
    PScriptedReply m_defaultReply;
    Handler m_fallback;
    int m_accepted = 0;
    qint64 m_endlessBytesSent = 0;
};
