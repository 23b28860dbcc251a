/*
 * Drives one client socket through a cycle: read a request head, parse it, read its Content-Length
 * body, hand the finished request out through requestReady, then stay busy until send() writes the
 * answer and reading resumes. resume() is the single way into reading: readyRead, bytesWritten and
 * send() all call it. It does nothing while a request is with the handler, while the connection is
 * closing, or while too many answer bytes are unsent. Three single-shot timers hold the deadlines:
 * the request timer runs from readiness until the request is complete, the idle timer runs while
 * waiting with nothing received, and the write timer runs while answer bytes wait. Protocol errors
 * go through fail(), which writes a JSON error and closes.
 */
#include "http_connection.h"

#include <QDateTime>
#include <QLocale>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace {

// What Qt may read ahead from the system's socket buffer; the rest waits there.
constexpr qint64 socketReadBufferSize = 64 * 1024;

QByteArray httpDate()
{
    // The C locale keeps the day and month names in English whatever the system locale is, as the
    // HTTP date format needs.
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

// True for a non-empty run of visible ASCII characters with none of the HTTP separators; it checks
// methods and header names. Space, control characters, and bytes of 127 and above (negative where
// char is signed) all fail.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c <= 32 || c >= 127 || QByteArray("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

// A decimal Content-Length: digits only, at most 18 of them (so it always fits).
bool parseLength(const QByteArray& text, qint64* length)
{
    // At most 18 digits stays below 10^18, inside qint64, so toLongLong cannot overflow. An empty
    // item, as between the commas of "5,,5", is rejected.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    *length = text.toLongLong(&ok);
    return ok;
}

}

PHttpConnection::PHttpConnection(QTcpSocket* socket, quint64 id, const Settings& settings, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
    , m_budget(settings.budget)
{
    // Parenting the socket makes it deleted together with this connection.
    m_socket->setParent(this);
    // Capping Qt's read buffer leaves further bytes in the kernel, so one client cannot make the
    // process hold more than this per socket.
    m_socket->setReadBufferSize(socketReadBufferSize);
    m_requestTimer.setSingleShot(true);
    m_requestTimer.setInterval(settings.requestTimeoutMs);
    connect(&m_requestTimer, &QTimer::timeout, this, &PHttpConnection::onRequestTimeout);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(settings.idleTimeoutMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &PHttpConnection::onIdleTimeout);
    m_writeTimer.setSingleShot(true);
    // The write deadline reuses the length of the request timeout.
    m_writeTimer.setInterval(settings.requestTimeoutMs);
    // A stalled write ends the connection through drop() with no answer, not through fail().
    connect(&m_writeTimer, &QTimer::timeout, this, &PHttpConnection::drop);
    connect(m_socket, &QTcpSocket::readyRead, this, &PHttpConnection::resume);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &PHttpConnection::onBytesWritten);
    // On disconnect every timer stops so none fires on a dead socket, and the body buffer and its
    // budget share are freed. closed is emitted at most once, a guard shared with drop() through
    // m_closedSignalled.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_requestTimer.stop();
        m_idleTimer.stop();
        m_writeTimer.stop();
        releaseBody();
        if (!m_closedSignalled) {
            m_closedSignalled = true;
            Q_EMIT closed(m_id);
        }
    });
    // The deadline of the first request runs from the moment the connection is open.
    m_requestTimer.start();
    markReadyForRequest();
}

// Starts the idle period only when it is not running already, so repeated calls while waiting keep
// the first idleSince, which the server sorts by.
void PHttpConnection::markReadyForRequest()
{
    if (m_idleTimer.isActive())
        return;
    m_idleSince = std::chrono::steady_clock::now();
    m_idleTimer.start();
}

bool PHttpConnection::isIdle() const
{
    // m_bodyLength < 0 means no head is being read past, so no request has started.
    return !m_busy && !m_closing && m_bodyLength < 0 && m_buffer.isEmpty() && m_socket->state() == QAbstractSocket::ConnectedState
        && m_socket->bytesAvailable() == 0 && m_socket->bytesToWrite() == 0;
}

bool PHttpConnection::stillIdle()
{
    if (!isIdle())
        return false;
    // A zero-timeout wait pulls in what the kernel already holds. That may emit readyRead,
    // starting a request, or disconnected, so isIdle is asked again.
    m_socket->waitForReadyRead(0);
    return isIdle();
}

void PHttpConnection::closeIdle()
{
    m_closing = true;
    m_requestTimer.stop();
    m_idleTimer.stop();
    // disconnectFromHost lets pending writes drain before closing; the disconnected handler then
    // emits closed.
    m_socket->disconnectFromHost();
}

bool PHttpConnection::outputBacklogged() const
{
    return m_socket->bytesToWrite() > maxPendingOutput;
}

void PHttpConnection::resume()
{
    // Each gate is lifted by a later call: send() clears m_busy, and onBytesWritten drains the
    // backlog; both call resume again.
    if (m_busy || m_closing || outputBacklogged())
        return;
    readAvailable();
    processBuffer();
}

// Reads in chunks of at most socketReadBufferSize. With no head parsed, it stops once the buffer
// holds a blank line or maxHeadSize+4 bytes; the +4 lets a head of exactly maxHeadSize still show
// its terminator. With a body, it reads straight into m_body at offset m_bodyReceived and stops at
// the declared length. For example, a 100-byte body with 30 bytes already in asks the socket for
// 70.
void PHttpConnection::readAvailable()
{
    // Only what the current request still needs: its head (up to the limit) or the rest of its body, which
    // goes straight into the body's buffer.
    while (m_socket->bytesAvailable() > 0) {
        if (m_bodyLength < 0) {
            // A complete head is buffered. Later bytes belong to its body or the next request and
            // stay in the socket until the head is parsed.
            if (m_buffer.indexOf("\r\n\r\n") >= 0)
                return;
            const qint64 wanted = maxHeadSize + 4 - qint64(m_buffer.size());
            if (wanted <= 0)
                return;
            const QByteArray chunk = m_socket->read(std::min(wanted, socketReadBufferSize));
            if (chunk.isEmpty())
                return;
            m_buffer.append(chunk);
        } else {
            const qint64 wanted = m_bodyLength - m_bodyReceived;
            if (wanted <= 0)
                return;
            const qint64 read = m_socket->read(m_body.data() + m_bodyReceived, std::min(wanted, socketReadBufferSize));
            if (read <= 0)
                return;
            m_bodyReceived += read;
        }
    }
}

void PHttpConnection::releaseBody()
{
    m_body = QByteArray();
    m_bodyReceived = 0;
    m_bodyHold.reset();
}

// Allocates the body buffer at the declared length, first reserving budget for bodies above
// unbudgetedBodySize; on failure it answers 503 and returns false.
bool PHttpConnection::startBody()
{
    if (m_bodyLength > unbudgetedBodySize) {
        // With no budget object, every body above unbudgetedBodySize gets the 503.
        m_bodyHold = m_budget ? m_budget->reserve(m_bodyLength) : nullptr;
        if (!m_bodyHold) {
            fail(503, "too many request bytes in flight; try again later");
            return false;
        }
    }
    m_body = QByteArray(m_bodyLength, Qt::Uninitialized);
    // The part of the body that came with the head.
    m_bodyReceived = std::min(qint64(m_buffer.size()), m_bodyLength);
    if (m_bodyReceived > 0) {
        std::memcpy(m_body.data(), m_buffer.constData(), size_t(m_bodyReceived));
        m_buffer.remove(0, m_bodyReceived);
    }
    return true;
}

// Loops over pipelined requests one at a time. Each pass parses a head if none is pending, fills
// its body, then hands the request out and sets m_busy, which ends the loop until send() resumes
// it.
void PHttpConnection::processBuffer()
{
    while (!m_busy && !m_closing) {
        if (outputBacklogged()) {
            // The client is not taking its answers: the write deadline runs instead.
            m_requestTimer.stop();
            return;
        }
        if (m_bodyLength < 0) {
            // Starting only when inactive restarts the deadline for each new request after an
            // answer, yet keeps it running across partial arrivals.
            if (!m_requestTimer.isActive())
                m_requestTimer.start();
            if (m_buffer.isEmpty()) {
                markReadyForRequest();
                return;
            }
            // A byte of a request has arrived, so the connection is no longer idle.
            m_idleTimer.stop();
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // With no blank line yet, the limit applies to everything buffered; beyond
                // maxHeadSize bytes the head can no longer be valid.
                if (m_buffer.size() > maxHeadSize)
                    fail(431, "request head too large");
                return;
            }
            // end is the head's length without the blank line. A terminator found in the up to 4
            // read-ahead bytes still fails when the head itself is over the limit.
            if (end > maxHeadSize) {
                fail(431, "request head too large");
                return;
            }
            const QByteArray head = m_buffer.left(end);
            // end + 4 removes the blank line as well.
            m_buffer.remove(0, end + 4);
            // On a parse or budget failure the error answer is already written and m_closing is
            // set, so the loop ends.
            if (!parseHead(head) || !startBody())
                return;
            // The interim 100 Continue goes out only while body bytes are still missing; a body
            // that came whole with the head needs no prompt.
            if (m_request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0 && m_bodyReceived < m_bodyLength)
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        // A zero-length body skips this and is dispatched at once.
        if (m_bodyReceived < m_bodyLength) {
            readAvailable();
            if (m_bodyReceived < m_bodyLength)
                return;
        }
        // Everything is moved out and reset before the signal, so the next head can be parsed as
        // soon as the answer is sent. m_requestWasHead lets send() leave out the body.
        m_requestTimer.stop();
        m_request.body = std::move(m_body);
        m_body = QByteArray();
        m_bodyReceived = 0;
        m_bodyLength = -1;
        m_busy = true;
        PServerRequest request = std::move(m_request);
        request.peerAddress = m_socket->peerAddress();
        m_request = PServerRequest();
        m_requestWasHead = request.method == "HEAD";
        // Moving the hold out means a later releaseBody on this connection no longer frees the
        // share taken by the request in flight.
        PRequestBudget::Hold hold = std::move(m_bodyHold);
        m_bodyHold = nullptr;
        Q_EMIT requestReady(m_id, request, hold);
    }
}

// Each write progress restarts the write deadline, so drop fires only when the client takes no
// bytes for a whole interval. Once output drains the timer stops, and resume picks up reading that
// a backlog held back.
void PHttpConnection::onBytesWritten()
{
    if (m_socket->bytesToWrite() > 0)
        m_writeTimer.start();
    else
        m_writeTimer.stop();
    resume();
}

void PHttpConnection::onRequestTimeout()
{
    // With nothing received the deadline closes silently; with part of a request received it
    // answers 408.
    if (m_busy || m_closing || outputBacklogged())
        return;
    // Bytes that arrived in time but were not taken from the system yet (the timer fired first) still count.
    if (m_socket->waitForReadyRead(0) && (m_busy || m_closing))
        return;
    if (m_bodyLength < 0 && m_buffer.isEmpty() && m_socket->bytesAvailable() == 0) {
        // Not a byte of a request came: close without an answer, as after an idle keep-alive.
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    fail(408, "request not received in time");
}

void PHttpConnection::onIdleTimeout()
{
    // Only a connection waiting between requests with nothing buffered is closed here; otherwise
    // the request timer governs.
    if (m_busy || m_closing || m_bodyLength >= 0 || !m_buffer.isEmpty())
        return;
    if (m_socket->bytesToWrite() > 0) {
        // Idle only once the last answer is out; until then the write deadline applies.
        m_idleSince = std::chrono::steady_clock::now();
        m_idleTimer.start();
        return;
    }
    // Bytes that arrived in time but were not taken from the system yet (the timer fired first) still count.
    if (m_socket->waitForReadyRead(0) && (m_busy || m_closing || m_bodyLength >= 0 || !m_buffer.isEmpty()))
        return;
    // Bytes pulled in but not yet read, as while output is backlogged, also count as a started
    // request.
    if (m_socket->bytesAvailable() > 0)
        return;
    closeIdle();
}

void PHttpConnection::drop()
{
    // The client took none of its answer's bytes within the deadline: give up the connection and the answer.
    m_closing = true;
    m_requestTimer.stop();
    m_idleTimer.stop();
    // abort discards unsent answer bytes and closes at once, where disconnectFromHost would wait
    // for them to drain.
    m_socket->abort();
    releaseBody();
    // Whichever of this and the disconnected handler runs first emits closed; the other skips it.
    if (!m_closedSignalled) {
        m_closedSignalled = true;
        Q_EMIT closed(m_id);
    }
}

// Splits on LF and tolerates a CR before each. The request line must be exactly three
// space-separated parts: a token method, a target, and an HTTP/1.x version. Header names are
// lower-cased and values trimmed, and repeated headers are kept in order. Returns false after
// fail() has answered.
bool PHttpConnection::parseHead(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[2].startsWith("HTTP/1.")) {
        fail(400, "malformed request line");
        return false;
    }
    m_request = PServerRequest();
    m_request.method = requestLine[0];
    if (!m_request.setTarget(requestLine[1])) {
        fail(400, "malformed request target");
        return false;
    }
    // Any other 1.x version follows the HTTP/1.1 rules for Host and keep-alive.
    const bool http10 = requestLine[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // colon <= 0 rejects both a missing colon and an empty name.
        if (colon <= 0 || !isToken(line.left(colon)) || line.contains('\0')) {
            fail(400, "malformed header line");
            return false;
        }
        m_request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    int hosts = 0;
    QList<QByteArray> lengths;
    for (const auto& [name, value] : std::as_const(m_request.headers)) {
        if (name == "host")
            ++hosts;
        else if (name == "content-length")
            lengths.append(value);
    }
    // HTTP/1.1 requires exactly one Host header; HTTP/1.0 clients may leave it out.
    if (hosts > 1 || (!http10 && hosts == 0)) {
        fail(400, "exactly one Host header is required");
        return false;
    }
    const QByteArray connection = m_request.header("connection").toLower();
    // HTTP/1.0 keeps the connection only when keep-alive is asked for; 1.1 keeps it unless close
    // is named. Both tests are substring matches.
    m_keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");
    const QByteArray transferEncoding = m_request.header("transfer-encoding").toLower();
    // identity is the same as no encoding. Any other, chunked included, is refused, so
    // Content-Length alone frames bodies.
    if (!transferEncoding.isEmpty() && transferEncoding != "identity") {
        fail(501, "transfer encodings are not supported; send Content-Length");
        return false;
    }
    // No Content-Length means an empty body, and 0 leaves the head-reading state.
    m_bodyLength = 0;
    if (!lengths.isEmpty()) {
        // Several Content-Length headers (or a list in one) are accepted only when they all agree.
        qint64 length = -1;
        for (const QByteArray& header : std::as_const(lengths)) {
            for (const QByteArray& item : header.split(',')) {
                qint64 value = 0;
                // Example: "5, 5" gives 5, while "5" and "6" in two headers fail.
                if (!parseLength(item.trimmed(), &value) || (length >= 0 && value != length)) {
                    fail(400, "malformed or conflicting Content-Length");
                    return false;
                }
                length = value;
            }
        }
        if (length > maxBodySize) {
            fail(413, "request body too large");
            return false;
        }
        m_bodyLength = length;
    }
    return true;
}

// Error answers always close: keep-alive is cleared before write, which then adds Connection:
// close and disconnects once the answer drains.
void PHttpConnection::fail(int status, const QByteArray& message)
{
    m_keepAlive = false;
    m_requestTimer.stop();
    m_idleTimer.stop();
    PServerResponse response = PServerResponse::json(
        status, QByteArray("{\"code\":\"PGRST000\",\"message\":\"") + message + "\",\"details\":null,\"hint\":null}");
    write(response, false);
}

// Clears m_busy before writing so resume can go on to the next buffered request. The HEAD flag is
// read first because the answer belongs to the request that set it.
void PHttpConnection::send(const PServerResponse& response)
{
    const bool headOnly = m_requestWasHead;
    m_busy = false;
    write(response, headOnly);
    resume();
}

// The status line and headers are built by hand. Content-Length is left out for 1xx, 204 and 304.
// The body is left out for HEAD, 204 and 304, so a HEAD answer still announces the length of the
// body it omits.
void PHttpConnection::write(const PServerResponse& response, bool headOnly)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + PServerResponse::reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Date: " + httpDate() + "\r\n";
    if (response.status != 204 && response.status != 304 && response.status >= 200)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!m_keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (!headOnly && response.status != 204 && response.status != 304)
        out += response.body;
    m_socket->write(out);
    // Bytes still queued after the write start the write deadline.
    if (m_socket->bytesToWrite() > 0)
        m_writeTimer.start();
    if (!m_keepAlive) {
        m_closing = true;
        // Disconnecting after queueing lets the answer drain before the socket closes.
        m_socket->disconnectFromHost();
    }
}
