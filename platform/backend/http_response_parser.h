#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The status line and headers of an HTTP response.
struct PHttpResponseHead
{
    int status = 0;
    QByteArray version; // "HTTP/1.1"
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers; // names as received, in order

    QByteArray header(const QByteArray &name) const; // case-insensitive; first match; empty when absent
    bool hasHeader(const QByteArray &name) const;
    void removeHeader(const QByteArray &name);
    // The Content-Length: digits only, a list of equal values (some servers repeat it) counting once;
    // none when absent or not a length.
    std::optional<qint64> contentLength() const;
};

// Reads an HTTP/1.x response as its bytes arrive, in any pieces: the head (informational 1xx heads
// are passed over), then the body as sent (framed by Content-Length, chunked transfer coding, or the
// connection's end), then the end. Nothing is held beyond the bytes not yet handed on: a body passes
// through in the pieces it came in. The head, informational heads before it included (and a chunked
// body's trailers), may take at most kMaxHeadBytes; more is a failure, as is anything that is not HTTP.
//
//     parser.append(bytes);                        // or appendEnd() once the connection closed
//     for (auto step = parser.next(); step.kind != Step::needMore; step = parser.next()) …
class PHttpResponseParser
{
public:
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    struct Step
    {
        enum Kind {
            needMore, // nothing more until more bytes (or the end) come
            head,     // head() holds the response's head
            body,     // `part` holds the next part of the body as sent
            end,      // the response is complete
            closed,   // the connection ended before the response did (headComplete() says where)
            failure,  // not HTTP, or beyond a limit: `what` says what
        };
        Kind kind = needMore;
        QByteArray part;
        QString what;
    };

    // headRequest: the response to a HEAD request, which has no body whatever its headers say.
    explicit PHttpResponseParser(bool headRequest = false);

    void append(const QByteArray &bytes);
    // The connection closed: a body that runs until then ends, anything else unfinished is cut.
    void appendEnd();
    Step next();

    const PHttpResponseHead &head() const { return m_head; }
    bool headComplete() const { return !m_head.version.isEmpty(); }
    bool isComplete() const { return m_state == State::done; }
    // Whether any byte of the response came.
    bool receivedAny() const { return m_receivedAny; }
    // Whether the connection may carry another request once this response is complete.
    bool keepsConnection() const;

private:
    enum class State { head, lengthBody, chunkSize, chunkData, chunkEnd, trailers, untilClose, done, failed };

    Step fail(QString what);
    // The next line (without its line break) from the buffer; false when none is complete yet.
    bool takeLine(QByteArray &line, qsizetype limit, bool &tooLong);
    Step parseHead();
    Step startBody();
    Step takeBody(qint64 most);
    void compact();

    bool m_headRequest;
    State m_state = State::head;
    QByteArray m_buffer;
    qsizetype m_pos = 0;     // bytes of m_buffer already read
    qsizetype m_scanned = 0;  // bytes of the head (or trailers) read so far
    qsizetype m_lineScan = 0; // where the search for the next line break goes on
    bool m_ended = false;
    bool m_receivedAny = false;
    bool m_untilClose = false;
    bool m_endDelivered = false;
    PHttpResponseHead m_head; // empty until the response's head is complete
    QList<QByteArray> m_headLines;
    qint64 m_remaining = 0; // of the body (length framing) or of the current chunk
};
