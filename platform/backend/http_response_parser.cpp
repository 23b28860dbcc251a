/*
 * Turns a response's bytes, arriving in pieces of any size, into a sequence of steps: the head,
 * body parts, then the end, or a cut or a failure. append() keeps only the unread tail of
 * m_buffer. next() is a state machine over State that reads from m_pos: parseHead builds the head
 * from lines taken by takeLine, startBody chooses the framing from that head, and the body states
 * hand bytes out through takeBody. Callers append (or appendEnd) and then call next() until it
 * returns needMore. After the end step or a failure, next() returns only needMore.
 */
#include "platform/backend/http_response_parser.h"

#include <algorithm>
#include <optional>

namespace {

// Caps one chunk-size line, extensions included, so a chunked body fails instead of buffering a
// line that never ends.
constexpr qsizetype maxChunkLineBytes = 4096;

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

QByteArray PHttpResponseHead::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool PHttpResponseHead::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Each comma-separated part must be 1 to 18 decimal digits, so the value always fits a qint64, and
// all parts must be equal. "42, 42" gives 42, while "42, 43", "4x" or an empty value give none,
// and startBody treats none as a failure.
std::optional<qint64> PHttpResponseHead::contentLength() const
{
    if (!hasHeader("Content-Length"))
        return std::nullopt;
    const QByteArray value = header("Content-Length");
    std::optional<qint64> length;
    for (const QByteArray &part : value.split(',')) {
        const QByteArray digits = part.trimmed();
        if (digits.isEmpty() || digits.size() > 18)
            return std::nullopt;
        qint64 number = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (length && *length != number)
            return std::nullopt;
        length = number;
    }
    return length;
}

void PHttpResponseHead::removeHeader(const QByteArray &name)
{
    headers.removeIf([&name](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

PHttpResponseParser::PHttpResponseParser(bool headRequest)
    : m_headRequest(headRequest)
{
}

// An empty piece changes nothing, not even receivedAny().
void PHttpResponseParser::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_receivedAny = true;
    // When every buffered byte was already read, the new piece simply replaces the buffer, so the
    // common case copies nothing.
    if (m_pos == m_buffer.size()) {
        m_buffer = bytes;
        m_pos = 0;
        m_lineScan = 0;
        return;
    }
    // Otherwise the read prefix is dropped first, so the buffer only ever holds unread bytes plus
    // the new piece.
    compact();
    m_buffer += bytes;
}

void PHttpResponseParser::appendEnd()
{
    m_ended = true;
}

// Drops the bytes before m_pos and shifts m_lineScan by the same amount, so a newline search
// already in progress resumes where it stopped.
void PHttpResponseParser::compact()
{
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_lineScan = std::max<qsizetype>(0, m_lineScan - m_pos);
        m_pos = 0;
    }
}

// Only a finished response whose body ended by its framing, with no bytes left over after it, can
// leave the connection reusable. A body that ran until close used the connection up.
bool PHttpResponseParser::keepsConnection() const
{
    if (m_state != State::done || m_untilClose || m_pos < m_buffer.size())
        return false;
    const QByteArray connection = m_head.header("Connection").toLower();
    if (connection.contains("close"))
        return false;
    // Without "close", HTTP/1.1 keeps the connection by default, while HTTP/1.0 needs an explicit
    // keep-alive. So an HTTP/1.0 answer with no Connection header gives false.
    return m_head.version == "HTTP/1.1" || connection.contains("keep-alive");
}

PHttpResponseParser::Step PHttpResponseParser::fail(QString what)
{
    m_state = State::failed;
    Step step;
    step.kind = Step::failure;
    step.what = std::move(what);
    return step;
}

// Takes one line starting at m_pos. `limit` caps the bytes before its newline, and tooLong reports
// a breach whether or not the line is complete yet.
bool PHttpResponseParser::takeLine(QByteArray &line, qsizetype limit, bool &tooLong)
{
    tooLong = false;
    // Resumes after bytes already searched by earlier calls, so a long line arriving in small
    // pieces is not rescanned from its start each time.
    const qsizetype from = std::max(m_pos, m_lineScan);
    const qsizetype newline = m_buffer.indexOf('\n', from);
    if (newline < 0) {
        m_lineScan = m_buffer.size();
        tooLong = m_buffer.size() - m_pos > limit;
        return false;
    }
    if (newline - m_pos > limit) {
        tooLong = true;
        return false;
    }
    qsizetype end = newline;
    // A bare LF also ends a line; a CR just before it is dropped from the line.
    if (end > m_pos && m_buffer.at(end - 1) == '\r')
        --end;
    line = m_buffer.mid(m_pos, end - m_pos);
    // The line break counts towards m_scanned, which the head and trailer limits check.
    m_scanned += newline + 1 - m_pos;
    m_pos = newline + 1;
    m_lineScan = m_pos;
    return true;
}

PHttpResponseParser::Step PHttpResponseParser::parseHead()
{
    for (;;) {
        QByteArray line;
        bool tooLong = false;
        // The limit shrinks as the head grows: with 60000 bytes already scanned, the next line may
        // hold at most 5536 bytes.
        if (!takeLine(line, kMaxHeadBytes - m_scanned, tooLong)) {
            if (tooLong)
                return fail(QStringLiteral("the response head is larger than %1 bytes").arg(kMaxHeadBytes));
            // The connection closed before the head was complete. This is reported as closed, not
            // as a failure, and the parser stops.
            if (m_ended) {
                m_state = State::failed;
                return Step{Step::closed, {}, {}};
            }
            return Step{};
        }
        // A line within its limit can still push the total past kMaxHeadBytes by its line break.
        if (m_scanned > kMaxHeadBytes)
            return fail(QStringLiteral("the response head is larger than %1 bytes").arg(kMaxHeadBytes));
        if (!line.isEmpty()) {
            // A line starting with a space or tab continues the previous header (folding) and is
            // joined to it with one space.
            if (!m_headLines.isEmpty() && isSpace(line.front())) {
                m_headLines.last() += ' ' + line.trimmed(); // a folded header line
                continue;
            }
            m_headLines.append(line);
            continue;
        }
        if (m_headLines.isEmpty())
            continue; // a stray empty line before the status line

        // The status line: HTTP/1.x, three digits, the reason.
        const QByteArray status = m_headLines.first();
        const qsizetype space = status.indexOf(' ');
        const QByteArray version = status.left(space);
        // With no space the code is empty and the check below fails. "HTTP/1.1 200 OK" gives
        // version "HTTP/1.1", status 200 and reason "OK"; "HTTP/1.1 200" with no reason is
        // accepted too.
        const QByteArray code = space < 0 ? QByteArray() : status.mid(space + 1, 3);
        bool codeOk = code.size() == 3;
        for (const char c : code)
            codeOk = codeOk && c >= '0' && c <= '9';
        if (!version.startsWith("HTTP/1.") || !codeOk || (status.size() > space + 4 && status.at(space + 4) != ' '))
            return fail(QStringLiteral("the answer is not HTTP/1.x"));
        PHttpResponseHead head;
        head.version = version;
        head.status = code.toInt();
        head.reason = status.mid(space + 5);
        for (qsizetype index = 1; index < m_headLines.size(); ++index) {
            const QByteArray &field = m_headLines.at(index);
            const qsizetype colon = field.indexOf(':');
            if (colon <= 0)
                continue; // not a header
            head.headers.append({field.left(colon).trimmed(), field.mid(colon + 1).trimmed()});
        }
        m_headLines.clear();
        // Informational heads are discarded, but m_scanned is not reset, so they count against the
        // same limit as the final head. 101 fails because whatever follows a protocol switch is
        // not read here.
        if (head.status >= 100 && head.status < 200) {
            if (head.status == 101)
                return fail(QStringLiteral("the server switched protocols"));
            continue; // informational: the response follows, its head counted with these
        }
        // The final head has passed its limit; the counts for the lines that follow (chunk sizes,
        // trailers) start from zero.
        m_scanned = 0;
        m_head = std::move(head);
        return startBody();
    }
}

PHttpResponseParser::Step PHttpResponseParser::startBody()
{
    Step step;
    step.kind = Step::head;
    // These have no body whatever their headers say: a HEAD response, 204 and 304 end right after
    // the head.
    if (m_headRequest || m_head.status == 204 || m_head.status == 304) {
        m_state = State::done;
        return step;
    }
    // Transfer-Encoding wins over Content-Length when both are present. "gzip, chunked" is read as
    // chunked, while "chunked, gzip" runs until close.
    const QByteArray transferCoding = m_head.header("Transfer-Encoding").trimmed().toLower();
    if (!transferCoding.isEmpty()) {
        // The last coding must be chunked for the length to be known; otherwise the body runs until
        // the connection closes.
        const QList<QByteArray> codings = transferCoding.split(',');
        if (codings.last().trimmed() == "chunked") {
            m_state = State::chunkSize;
        } else {
            m_state = State::untilClose;
            m_untilClose = true;
        }
        return step;
    }
    if (m_head.hasHeader("Content-Length")) {
        const std::optional<qint64> length = m_head.contentLength();
        if (!length)
            return fail(QStringLiteral("the Content-Length is not a length"));
        m_remaining = *length;
        // A zero length finishes at once, so next() gives end without any body step.
        m_state = *length == 0 ? State::done : State::lengthBody;
        return step;
    }
    // With neither header, the body is whatever arrives until appendEnd().
    m_state = State::untilClose;
    m_untilClose = true;
    return step;
}

// Hands over at most `most` bytes. When that is the whole buffer from its start, the buffer is
// moved out rather than copied, leaving it empty for the next append.
PHttpResponseParser::Step PHttpResponseParser::takeBody(qint64 most)
{
    const qint64 available = m_buffer.size() - m_pos;
    const qint64 size = std::min(available, most);
    Step step;
    step.kind = Step::body;
    if (m_pos == 0 && size == m_buffer.size()) {
        step.part = std::move(m_buffer);
        m_buffer = QByteArray();
    } else {
        step.part = m_buffer.mid(m_pos, size);
        m_pos += size;
    }
    m_lineScan = m_pos;
    return step;
}

PHttpResponseParser::Step PHttpResponseParser::next()
{
    // Handles a connection that ended mid-response: closed is returned once, and after that the
    // failed state yields needMore.
    const auto cut = [this] {
        m_state = State::failed;
        return Step{Step::closed, {}, {}};
    };
    for (;;) {
        const qint64 available = m_buffer.size() - m_pos;
        switch (m_state) {
        case State::head:
            return parseHead();
        case State::lengthBody:
        case State::chunkData: {
            // Nothing is buffered: needMore while bytes may still come, closed if the connection
            // already ended short of the length.
            if (available == 0)
                return m_ended ? cut() : Step{};
            // A body part may be shorter than what remains, and m_remaining counts down across
            // steps. With 10 remaining and 4 buffered, this gives a 4-byte part and leaves 6.
            Step step = takeBody(m_remaining);
            m_remaining -= step.part.size();
            if (m_remaining == 0)
                m_state = m_state == State::lengthBody ? State::done : State::chunkEnd;
            return step;
        }
        case State::chunkSize: {
            QByteArray line;
            bool tooLong = false;
            if (!takeLine(line, maxChunkLineBytes, tooLong)) {
                if (tooLong)
                    return fail(QStringLiteral("a chunk's size line is too long"));
                return m_ended ? cut() : Step{};
            }
            const qsizetype extensions = line.indexOf(';'); // ignored
            const QByteArray digits = (extensions < 0 ? line : line.left(extensions)).trimmed();
            qint64 size = 0;
            // At most 15 hex digits keeps the size below 2^60, within qint64. A bad digit clears
            // ok and adds 0, so the loop still finishes before failing. "1a;name=v" gives 26.
            bool ok = !digits.isEmpty() && digits.size() <= 15;
            for (const char c : digits) {
                const int value = c >= '0' && c <= '9' ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                ok = ok && value >= 0;
                size = size * 16 + std::max(value, 0);
            }
            if (!ok)
                return fail(QStringLiteral("a chunk's size is not a number"));
            m_remaining = size;
            m_scanned = 0;
            // A zero-size chunk ends the data; the trailer lines then count from zero against
            // kMaxHeadBytes.
            m_state = size == 0 ? State::trailers : State::chunkData;
            continue;
        }
        case State::chunkEnd: {
            QByteArray line;
            bool tooLong = false;
            // After chunk data only the line break may follow. A short stray line fails the
            // emptiness check below, and a longer run without a newline fails here as too long.
            if (!takeLine(line, 2, tooLong)) {
                if (tooLong)
                    return fail(QStringLiteral("a chunk is longer than its size"));
                return m_ended ? cut() : Step{};
            }
            if (!line.isEmpty())
                return fail(QStringLiteral("a chunk is longer than its size"));
            m_state = State::chunkSize;
            continue;
        }
        case State::trailers: {
            QByteArray line;
            bool tooLong = false;
            if (!takeLine(line, kMaxHeadBytes - m_scanned, tooLong)) {
                if (tooLong)
                    return fail(QStringLiteral("the trailers are larger than %1 bytes").arg(kMaxHeadBytes));
                return m_ended ? cut() : Step{};
            }
            if (m_scanned > kMaxHeadBytes)
                return fail(QStringLiteral("the trailers are larger than %1 bytes").arg(kMaxHeadBytes));
            // Trailer fields are read and dropped; the empty line ends the response.
            if (line.isEmpty())
                m_state = State::done;
            continue;
        }
        // Passes bytes on as soon as they are buffered; only appendEnd() can finish such a body.
        case State::untilClose:
            if (available > 0)
                return takeBody(available);
            if (!m_ended)
                return Step{};
            m_state = State::done;
            continue;
        case State::done:
            // The end step is given once; later calls get needMore.
            if (m_endDelivered)
                return Step{};
            m_endDelivered = true;
            return Step{Step::end, {}, {}};
        case State::failed:
            return Step{};
        }
    }
}
