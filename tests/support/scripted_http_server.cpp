/*
 * Implements a scripted HTTP/1.1 test server on a QTcpServer. Each accepted socket gets a
 * Connection object owned by the server, and incoming bytes collect in its buffer. processNext
 * parses one request at a time, records it, emits requestReceived and picks a reply through
 * replyFor. startReply then drops, holds or delays that reply, and sendHead writes the status
 * line, headers and framing. The body then goes out whole, in timed chunks, endlessly, or the
 * connection becomes a tunnel. finishReply either closes the connection or clears busy and
 * schedules processNext again, so requests on one connection are answered strictly in order.
 */
#include "scripted_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <utility>

namespace {

// Gives the reason phrase written after the status code. Any code not listed gets the generic
// "Status", so an unusual status still forms a complete status line.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Content";
    case 425: return "Too Early";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Names compare case-insensitively, so "content-length" matches "Content-Length".
bool hasHeaderIn(const PHeaderList &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Only the first matching header counts, so later values of a repeated header are not seen. An
// absent header yields an empty array.
QByteArray headerIn(const PHeaderList &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

// 1xx, 204 and 304 never carry a body, so sendHead adds no framing for them and finishReply writes
// no closing chunk.
bool statusHasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// The answer when nothing else answers; clear() restores it as well.
PScriptedReply notFoundReply()
{
    return PScriptedReply::json(404, R"({"message":"no scripted reply"})");
}

} // namespace

// ---- PRecordedRequest -----------------------------------------------------------------------------

QByteArray PRecordedRequest::header(const QByteArray &name) const
{
    return headerIn(headers, name);
}

bool PRecordedRequest::hasHeader(const QByteArray &name) const
{
    return hasHeaderIn(headers, name);
}

QJsonDocument PRecordedRequest::json() const
{
    // An empty or invalid body gives a null document, because fromJson returns one on a parse
    // error.
    return QJsonDocument::fromJson(body);
}

// ---- PScriptedReply -------------------------------------------------------------------------------

PScriptedReply PScriptedReply::json(int status, QByteArray body, PHeaderList extraHeaders)
{
    return content(status, "application/json; charset=utf-8", std::move(body), std::move(extraHeaders));
}

PScriptedReply PScriptedReply::content(int status, QByteArray contentType, QByteArray body,
                                       PHeaderList extraHeaders)
{
    PScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    // The content type goes first, and only when it is non-empty and extraHeaders has no
    // Content-Type of its own. For example, json(200, body, {{"content-type", "text/plain"}})
    // sends only the text/plain header.
    if (!contentType.isEmpty() && !hasHeaderIn(extraHeaders, "Content-Type"))
        reply.headers.append({"Content-Type", contentType});
    reply.headers.append(extraHeaders);
    return reply;
}

PScriptedReply PScriptedReply::dropped()
{
    PScriptedReply reply;
    // No other field matters, because startReply checks dropConnection before anything else and
    // closes without writing.
    reply.dropConnection = true;
    return reply;
}

PScriptedReply PScriptedReply::endlessBody(int status, QByteArray contentType, bool chunked)
{
    // The 1 KiB body is the block that feedEndless repeats; the status and content type go once in
    // the head, as usual.
    PScriptedReply reply = content(status, std::move(contentType), QByteArray(1024, 'x'));
    reply.endless = true;
    reply.chunkedEncoding = chunked;
    return reply;
}

PScriptedReply PScriptedReply::cutAt(Cut cut, PScriptedReply reply)
{
    // Only the cut changes; every other field of the given reply, including delays and body, is
    // kept.
    reply.cut = cut;
    return reply;
}

PScriptedReply PScriptedReply::rawBytes(QByteArray bytes)
{
    PScriptedReply reply;
    // sendHead writes these bytes before any status line or framing is built, then finishes the
    // reply as usual, so a close asked for by the request still applies.
    reply.raw = std::move(bytes);
    return reply;
}

PScriptedReply PScriptedReply::tunnel(quint16 port)
{
    PScriptedReply reply;
    // sendHead answers with 200 and these headers, then hands the connection to openTunnel; busy
    // is never cleared afterwards.
    reply.tunnelTo = port;
    return reply;
}

// ---- PScriptedHttpServer --------------------------------------------------------------------------

struct PScriptedHttpServer::Connection : QObject
{
    // The socket becomes a child of this object in onNewConnection, so deleting the Connection
    // deletes the socket too.
    QTcpSocket *socket = nullptr;
    // Taken from m_accepted. After clear(), ids continue from the number of connections still
    // open.
    int id = 0;
    // Unparsed bytes: the head and body of the next request, plus any pipelined requests after it.
    QByteArray buffer;
    bool busy = false;        // a reply is being sent; later requests wait in the buffer
    bool closing = false;     // no more requests are read
    PScriptedReply reply;     // the reply in progress
    bool headOnly = false;    // HEAD request: headers only
    bool closeAfter = false;  // close the connection once the reply is out
    qint64 endlessSent = 0;   // of an endless body
    QByteArray late;          // the last reply's late bytes, written before the next reply
    QTcpSocket *tunnel = nullptr; // the other end, once the connection is a tunnel
};

PScriptedHttpServer::PScriptedHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_defaultReply(notFoundReply())
{
    // Port 0 lets the system pick a free port, which port() reads back. A failure ends the test
    // run through qFatal.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("PScriptedHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &PScriptedHttpServer::onNewConnection);
}

PScriptedHttpServer::~PScriptedHttpServer()
{
    // Held replies are dropped and the sockets' signal links to this server are cut first, so
    // deleting the children below calls no handler of the server.
    m_held.clear();
    m_server->close();
    for (Connection *connection : std::as_const(m_connections))
        connection->socket->disconnect(this);
    m_connections.clear();
    // Connections are children; those already closed may still wait for deleteLater. Delete them
    // all now, so no pending timer of theirs outlives the server.
    const QObjectList children = this->children();
    for (QObject *child : children) {
        if (child != m_server)
            delete child;
    }
}

QUrl PScriptedHttpServer::url() const
{
    QUrl result;
    result.setScheme(QStringLiteral("http"));
    result.setHost(QStringLiteral("127.0.0.1"));
    result.setPort(port());
    return result;
}

QUrl PScriptedHttpServer::url(const QString &pathAndQuery) const
{
    return url().resolved(QUrl(pathAndQuery));
}

quint16 PScriptedHttpServer::port() const
{
    return m_server->serverPort();
}

void PScriptedHttpServer::enqueue(PScriptedReply reply)
{
    m_queue.append(std::move(reply));
}

void PScriptedHttpServer::route(QByteArray method, QString path, Handler handler)
{
    // The method is upper-cased, so route("get", …) matches a GET. The path must equal the decoded
    // request path exactly, query excluded, and insert replaces any earlier handler for the same
    // key.
    m_routes.insert({method.toUpper(), path}, std::move(handler));
}

void PScriptedHttpServer::setDefaultReply(PScriptedReply reply)
{
    m_defaultReply = std::move(reply);
}

void PScriptedHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

int PScriptedHttpServer::queuedReplies() const
{
    return int(m_queue.size());
}

void PScriptedHttpServer::releaseHeld()
{
    // The list is copied and emptied first, so a reply held while this runs waits for the next
    // call. Each release goes through a timer with the reply's headerDelayMs, even when it is
    // zero, and the timer is tied to the connection. Connections closed since they were held are
    // skipped.
    const auto held = m_held;
    m_held.clear();
    for (Connection *connection : held) {
        if (m_connections.contains(connection))
            QTimer::singleShot(connection->reply.headerDelayMs, connection, [this, connection] { sendHead(connection); });
    }
}

int PScriptedHttpServer::heldReplies() const
{
    return int(m_held.size());
}

QList<PRecordedRequest> PScriptedHttpServer::requests() const
{
    return m_requests;
}

PRecordedRequest PScriptedHttpServer::lastRequest() const
{
    // Returns a default-constructed request when none has arrived, so a test can read its fields
    // without checking first.
    return m_requests.isEmpty() ? PRecordedRequest{} : m_requests.last();
}

int PScriptedHttpServer::requestCount() const
{
    return int(m_requests.size());
}

bool PScriptedHttpServer::waitForRequests(int count, int timeoutMs)
{
    // qWaitFor runs the event loop, which is what lets the server accept and parse while the test
    // waits. The wait succeeds once at least count requests are recorded.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

int PScriptedHttpServer::openConnections() const
{
    return int(m_connections.size());
}

int PScriptedHttpServer::acceptedConnections() const
{
    return m_accepted;
}

bool PScriptedHttpServer::waitForOpenConnections(int count, int timeoutMs)
{
    // Unlike waitForRequests, this waits for an exact count, because connections close as well as
    // open.
    return QTest::qWaitFor([&] { return m_connections.size() == count; }, timeoutMs);
}

void PScriptedHttpServer::closeAllConnections()
{
    const auto connections = m_connections;
    // Iterates over a copy, because aborting can lead onDisconnected to remove entries from
    // m_connections.
    for (Connection *connection : connections)
        connection->socket->abort();
}

void PScriptedHttpServer::clear()
{
    m_requests.clear();
    m_queue.clear();
    m_routes.clear();
    m_defaultReply = notFoundReply();
    // The fallback and held replies are kept. m_accepted restarts at the number of open
    // connections, so acceptedConnections still counts those.
    m_accepted = int(m_connections.size());
}

void PScriptedHttpServer::onNewConnection()
{
    // Loops because one newConnection signal can stand for several pending sockets.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *connection = new Connection;
        connection->setParent(this);
        connection->socket = socket;
        connection->id = ++m_accepted;
        socket->setParent(connection);
        m_connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] { onDisconnected(connection); });
        // Bytes already waiting are read at once rather than left until more data arrives.
        if (socket->bytesAvailable() > 0)
            onReadyRead(connection);
    }
}

void PScriptedHttpServer::onReadyRead(Connection *connection)
{
    // Once a tunnel is open, the bytes are no longer HTTP and go to the other end unparsed.
    if (connection->tunnel) {
        connection->tunnel->write(connection->socket->readAll());
        return;
    }
    connection->buffer += connection->socket->readAll();
    // At most one request is handled per call; later ones wait until finishReply schedules this
    // again.
    processNext(connection);
}

void PScriptedHttpServer::onDisconnected(Connection *connection)
{
    // A connection already removed is ignored, so a repeated disconnected signal does nothing.
    if (!m_connections.removeOne(connection))
        return;
    m_held.removeAll(connection);
    connection->socket->disconnect(this);
    if (connection->tunnel)
        connection->tunnel->disconnectFromHost();
    connection->deleteLater();
}

void PScriptedHttpServer::processNext(Connection *connection)
{
    // Requests are answered one at a time in arrival order, so nothing is parsed while a reply is
    // in progress or the connection is closing.
    if (connection->busy || connection->closing)
        return;

    // Nothing is parsed until the blank line that ends the head has arrived; a partial head stays
    // in the buffer.
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = connection->buffer.left(headEnd);
    const QList<QByteArray> lines = head.split('\n');

    PRecordedRequest request;
    request.connectionId = connection->id;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // The request line must split on single spaces into exactly three parts. "GET /a HTTP/1.1"
    // passes; a double space or a missing version makes the request bad.
    bool bad = requestLine.size() != 3;
    if (!bad) {
        request.method = requestLine[0];
        request.target = requestLine[1];
        request.httpVersion = requestLine[2];
        QByteArray target = request.target;
        if (target.startsWith("http://") || target.startsWith("https://")) {
            // The absolute form a proxy gets: the path and query follow the authority.
            const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
        }
        const qsizetype queryStart = target.indexOf('?');
        request.rawPath = queryStart < 0 ? target : target.left(queryStart);
        request.rawQuery = queryStart < 0 ? QByteArray() : target.mid(queryStart + 1);
        // The decoded path is what routes match, so "/a%20b" routes as "/a b", while rawPath keeps
        // the bytes as sent.
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        request.query = QUrlQuery(QString::fromUtf8(request.rawQuery));
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one that starts with a colon, makes the request bad.
        if (colon <= 0) {
            bad = true;
            continue;
        }
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    qint64 contentLength = 0;
    // Without a Content-Length the body is taken as empty.
    if (request.hasHeader("Content-Length")) {
        bool ok = false;
        contentLength = request.header("Content-Length").toLongLong(&ok);
        // A value that is not a number, or is negative, also makes the request bad, for example
        // "abc" or "-1".
        bad = bad || !ok || contentLength < 0;
    }
    if (bad) {
        // closing stops further parsing. The 400 still reaches the client, because
        // disconnectFromHost waits for pending writes.
        connection->closing = true;
        connection->socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        connection->socket->disconnectFromHost();
        return;
    }
    const qsizetype bodyStart = headEnd + 4;
    // The head stays in the buffer, so the whole request is parsed again once the rest of the body
    // arrives.
    if (connection->buffer.size() - bodyStart < contentLength)
        return; // wait for the rest of the body
    request.body = connection->buffer.mid(bodyStart, contentLength);
    // Only this request's bytes are removed; any pipelined request after it stays for the next
    // processNext.
    connection->buffer.remove(0, bodyStart + contentLength);

    connection->busy = true;
    connection->headOnly = request.method == "HEAD";
    // An HTTP/1.0 request, or a Connection header containing "close", closes the connection after
    // this reply; sendHead may also set this.
    connection->closeAfter = request.httpVersion == "HTTP/1.0"
                             || request.header("Connection").toLower().contains("close");

    m_requests.append(request);
    // A slot may close or delete the connection, so a guard and a membership check decide whether
    // to go on.
    const QPointer<QObject> alive(connection);
    Q_EMIT requestReceived(int(m_requests.size() - 1));
    if (!alive || !m_connections.contains(connection))
        return;

    // The reply is chosen after the signal, so a directly connected slot can still route or
    // enqueue the answer to the request it was told about.
    connection->reply = replyFor(request);
    // Late bytes from the previous reply go out now, ahead of this reply, so the client sees them
    // only once it sends its next request.
    if (!connection->late.isEmpty())
        connection->socket->write(std::exchange(connection->late, {}));
    startReply(connection);
}

PScriptedReply PScriptedHttpServer::replyFor(const PRecordedRequest &request)
{
    // The order is: a route for the exact method, then a route with an empty method, then the
    // queue, then the fallback, then the default reply. A route answers every time and never uses
    // up a queued reply.
    auto route = m_routes.constFind({request.method.toUpper(), request.path});
    if (route == m_routes.constEnd())
        route = m_routes.constFind({QByteArray(), request.path});
    if (route != m_routes.constEnd())
        return (*route)(request);
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    if (m_fallback)
        return m_fallback(request);
    return m_defaultReply;
}

void PScriptedHttpServer::startReply(Connection *connection)
{
    const PScriptedReply &reply = connection->reply;
    if (reply.dropConnection) {
        connection->closing = true;
        connection->socket->disconnectFromHost();
        return;
    }
    // A held reply stays in connection->reply with busy set, so the connection reads nothing more
    // until releaseHeld schedules sendHead.
    if (reply.holdUntilReleased) {
        m_held.append(connection);
        return;
    }
    // The timer is tied to the connection, so it never fires after the connection is deleted.
    if (reply.headerDelayMs > 0)
        QTimer::singleShot(reply.headerDelayMs, connection, [this, connection] { sendHead(connection); });
    else
        sendHead(connection);
}

void PScriptedHttpServer::sendHead(Connection *connection)
{
    // A delayed or released head may find the client gone; nothing is written then.
    if (connection->socket->state() != QAbstractSocket::ConnectedState)
        return;
    PScriptedReply &reply = connection->reply;
    if (reply.raw) {
        connection->socket->write(*reply.raw);
        finishReply(connection);
        return;
    }
    if (reply.tunnelTo) {
        QByteArray head = "HTTP/1.1 200 Connection established\r\n";
        for (const auto &[name, value] : std::as_const(reply.headers))
            head += name + ": " + value + "\r\n"; // as given: a name may end in white space
        connection->socket->write(head + "\r\n");
        openTunnel(connection, *reply.tunnelTo);
        return;
    }

    // The real size is the sum of the chunks when there are any, otherwise the body's size.
    qint64 actualLength = 0;
    if (reply.chunks.isEmpty()) {
        actualLength = reply.body.size();
    } else {
        for (const QByteArray &chunk : reply.chunks)
            actualLength += chunk.size();
    }

    const bool noBody = statusHasNoBody(reply.status);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    // The status line goes out alone, before any header.
    if (reply.cut == PScriptedReply::Cut::afterStatusLine) {
        connection->socket->write(head);
        closeConnection(connection);
        return;
    }
    for (const auto &header : reply.headers)
        head += header.first + ": " + header.second + "\r\n";

    // Framing is added only for a status that can have a body, and only when the test gave neither
    // Content-Length nor Transfer-Encoding. Chunked encoding takes precedence over endless and
    // declaredLength.
    if (!noBody && !hasHeaderIn(reply.headers, "Content-Length")
        && !hasHeaderIn(reply.headers, "Transfer-Encoding")) {
        if (reply.chunkedEncoding) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (reply.endless || (reply.declaredLength.has_value() && *reply.declaredLength < 0)) {
            connection->closeAfter = true; // the body ends when the connection closes
        } else {
            // With a 10-byte body, declaredLength 100 sends "Content-Length: 100" and closes after
            // the 10 bytes. declaredLength 4 sends 4, still writes all 10 bytes, then closes.
            const qint64 declared = reply.declaredLength.value_or(actualLength);
            head += "Content-Length: " + QByteArray::number(declared) + "\r\n";
            if (declared != actualLength)
                connection->closeAfter = true;
        }
    }
    // A Connection: close from the reply also closes the connection. The server's own Connection
    // header is added only when the reply has none, so it is never doubled.
    if (headerIn(reply.headers, "Connection").toLower().contains("close"))
        connection->closeAfter = true;
    if (connection->closeAfter && !hasHeaderIn(reply.headers, "Connection"))
        head += "Connection: close\r\n";
    head += "\r\n";
    connection->socket->write(head);
    // The complete head goes out and the connection closes before any byte of the body.
    if (reply.cut == PScriptedReply::Cut::afterHeaders) {
        closeConnection(connection);
        return;
    }

    // A HEAD answer keeps the framing header computed for the full body but writes no body.
    if (noBody || connection->headOnly) {
        finishReply(connection);
        return;
    }
    if (reply.endless) {
        // feedEndless repeats this block until a batch is 64 KiB, so an empty block would never
        // fill one.
        if (reply.body.isEmpty())
            reply.body = QByteArray(1024, 'x');
        // Each bytesWritten tops the buffer up again, so the body flows as fast as the client
        // reads. The link is tied to the connection and ends with it.
        connect(connection->socket, &QTcpSocket::bytesWritten, connection, [this, connection] { feedEndless(connection); });
        feedEndless(connection);
        return;
    }
    if (reply.chunks.isEmpty()) {
        // The body goes out whole and the reply finishes at once; writeBodyPart makes it a single
        // chunk when chunked encoding is on.
        writeBodyPart(connection, reply.body);
        finishReply(connection);
        return;
    }
    sendChunk(connection, 0);
}

void PScriptedHttpServer::sendChunk(Connection *connection, int index)
{
    // Each step schedules the next only after writing its own chunk, so delays add up: three
    // chunks with chunkDelayMs 100 end about 300 ms after the head. A client gone in between stops
    // the chain without finishing the reply.
    const auto send = [this, connection, index] {
        if (connection->socket->state() != QAbstractSocket::ConnectedState)
            return;
        writeBodyPart(connection, connection->reply.chunks[index]);
        if (index + 1 < connection->reply.chunks.size())
            sendChunk(connection, index + 1);
        else
            finishReply(connection);
    };
    if (connection->reply.chunkDelayMs > 0)
        QTimer::singleShot(connection->reply.chunkDelayMs, connection, send);
    else
        send();
}

void PScriptedHttpServer::feedEndless(Connection *connection)
{
    // A few hundred KiB ahead of the client: as fast as it reads, never more than it took.
    constexpr qint64 ahead = 256 * 1024;
    QTcpSocket *socket = connection->socket;
    const QByteArray &block = connection->reply.body;
    // With the 1 KiB default block, each batch is 64 blocks. After kEndlessBytes (256 MiB) the
    // loop writes nothing more but never calls finishReply, so the body stays open.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < ahead
           && connection->endlessSent < PScriptedReply::kEndlessBytes) {
        QByteArray blocks;
        while (blocks.size() < 64 * 1024)
            blocks += block;
        writeBodyPart(connection, blocks);
        connection->endlessSent += blocks.size();
        // The total counts every connection and is not reset by clear().
        m_endlessBytesSent += blocks.size();
    }
}

void PScriptedHttpServer::writeBodyPart(Connection *connection, const QByteArray &part)
{
    // An empty part is skipped, because in chunked encoding a zero-size chunk would end the body.
    if (part.isEmpty())
        return;
    // The chunk size is written in hexadecimal: a 26-byte part becomes "1a\r\n", the part, then
    // "\r\n".
    if (connection->reply.chunkedEncoding)
        connection->socket->write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
    else
        connection->socket->write(part);
}

void PScriptedHttpServer::finishReply(Connection *connection)
{
    // The terminating zero chunk is written only when a chunked body was actually started.
    if (connection->reply.chunkedEncoding && !connection->headOnly && !statusHasNoBody(connection->reply.status))
        connection->socket->write("0\r\n\r\n");
    if (connection->closeAfter) {
        closeConnection(connection);
        return;
    }
    // lateBytes are kept rather than written now, so they reach the client only ahead of the next
    // reply; a close discards them.
    connection->late = connection->reply.lateBytes;
    connection->busy = false;
    connection->reply = PScriptedReply{};
    // A pipelined request may already wait in the buffer.
    QTimer::singleShot(0, connection, [this, connection] { processNext(connection); });
}

void PScriptedHttpServer::closeConnection(Connection *connection)
{
    // processNext parses nothing more. The socket disconnects once pending bytes are written, and
    // onDisconnected then frees the connection.
    connection->closing = true;
    connection->socket->disconnectFromHost();
}

void PScriptedHttpServer::openTunnel(Connection *connection, quint16 port)
{
    // The connection stays busy: what the client sends from now on is for the other end.
    auto *tunnel = new QTcpSocket(connection);
    connection->tunnel = tunnel;
    // Bytes from the other end go to the client unchanged.
    connect(tunnel, &QTcpSocket::readyRead, connection, [connection, tunnel] { connection->socket->write(tunnel->readAll()); });
    // The other end closing, or failing to connect, closes the client's connection.
    connect(tunnel, &QTcpSocket::disconnected, connection, [this, connection] { closeConnection(connection); });
    connect(tunnel, &QTcpSocket::errorOccurred, connection, [this, connection] { closeConnection(connection); });
    tunnel->connectToHost(QHostAddress::LocalHost, port);
    // Written once connected; bytes the client sent before the answer go first.
    tunnel->write(std::exchange(connection->buffer, {}));
}
