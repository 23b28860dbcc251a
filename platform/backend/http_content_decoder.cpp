/*
 * Wraps zlib inflate to decode a response body as it streams in. forEncoding picks the gzip or
 * deflate format. feed starts the stream on the first non-empty part; for deflate it first holds
 * bytes until two have arrived to choose between the wrapped and raw forms. It then inflates into
 * pieces of kPieceBytes and hands each to `out`, and finish checks that the compressed stream
 * reached its end. Errors are kept in m_error: once it is set, feed and finish both return false.
 */
#include "platform/backend/http_content_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

struct PHttpContentDecoder::Stream
{
    // Zero-initialised, so zlib uses its default allocator; inflateEnd runs only if inflateInit2
    // succeeded.
    z_stream z{};
    bool initialised = false;

    ~Stream()
    {
        if (initialised)
            inflateEnd(&z);
    }
};

std::unique_ptr<PHttpContentDecoder> PHttpContentDecoder::forEncoding(const QByteArray &contentEncoding)
{
    // For example, " GZip " becomes "gzip".
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip")
        return std::unique_ptr<PHttpContentDecoder>(new PHttpContentDecoder(Format::gzip));
    if (encoding == "deflate")
        return std::unique_ptr<PHttpContentDecoder>(new PHttpContentDecoder(Format::deflate));
    return nullptr;
}

PHttpContentDecoder::PHttpContentDecoder(Format format)
    : m_format(format)
    , m_stream(std::make_unique<Stream>())
{
}

PHttpContentDecoder::~PHttpContentDecoder() = default;

bool PHttpContentDecoder::start(bool raw)
{
    m_started = true;
    // gzip: 15 + 16 reads the gzip wrapper only; deflate: 15 the zlib wrapper, -15 none.
    const int windowBits = m_format == Format::gzip ? 15 + 16 : raw ? -15 : 15;
    if (inflateInit2(&m_stream->z, windowBits) != Z_OK) {
        m_error = QStringLiteral("the compressed body cannot be read");
        return false;
    }
    m_stream->initialised = true;
    return true;
}

bool PHttpContentDecoder::feed(QByteArrayView part, const std::function<bool(QByteArray)> &out)
{
    if (!m_error.isEmpty())
        return false;
    // Empty parts neither start the stream nor set m_any, so a body made only of empty parts
    // passes finish.
    if (part.isEmpty())
        return true;
    m_any = true;
    QByteArray opening;
    if (!m_started) {
        bool raw = false;
        if (m_format == Format::deflate) {
            // The zlib wrapper opens with two bytes that, read as a number, divide by 31 and name
            // the deflate method (8); raw deflate data has no such opening.
            m_opening.append(part.data(), part.size());
            // A single byte is held in m_opening until the second one arrives.
            if (m_opening.size() < 2)
                return true;
            const auto first = static_cast<unsigned char>(m_opening.at(0));
            const auto second = static_cast<unsigned char>(m_opening.at(1));
            // Worked example: the bytes 0x78 0x9c have 8 in their low nibble, and 0x789c = 30876 =
            // 31 × 996, so the body is read as wrapped.
            raw = (first & 0x0f) != 8 || ((first << 8) | second) % 31 != 0;
            // The held bytes, including this part, become the input, so nothing received before
            // the choice is lost.
            opening = std::exchange(m_opening, QByteArray());
            part = opening;
        }
        if (!start(raw))
            return false;
    }

    z_stream &z = m_stream->z;
    while (!part.isEmpty()) {
        // avail_in is a uInt, so a larger part is handed to zlib in slices no bigger than uInt can
        // hold.
        const qsizetype size = std::min<qsizetype>(part.size(), std::numeric_limits<uInt>::max());
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(part.data()));
        z.avail_in = static_cast<uInt>(size);
        part = part.sliced(size);
        for (;;) {
            // After a stream end, the input left over either starts a new gzip member, after a
            // reset that keeps the gzip setting, or is an error.
            if (m_streamEnded) {
                if (z.avail_in == 0)
                    break;
                // Another gzip member follows; nothing may follow a deflate stream.
                if (m_format != Format::gzip || inflateReset(&z) != Z_OK) {
                    m_error = QStringLiteral("data follows the end of the compressed body");
                    return false;
                }
                m_streamEnded = false;
            }
            QByteArray piece(kPieceBytes, Qt::Uninitialized);
            z.next_out = reinterpret_cast<Bytef *>(piece.data());
            z.avail_out = static_cast<uInt>(kPieceBytes);
            const int result = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR is not fatal: zlib could make no progress, and below it ends the inner
            // loop because the input is used up.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                m_error = QStringLiteral("the compressed body is corrupt (%1)")
                              .arg(QString::fromLatin1(z.msg ? z.msg : "zlib error"));
                return false;
            }
            const qsizetype produced = kPieceBytes - qsizetype(z.avail_out);
            if (produced > 0) {
                piece.truncate(produced);
                // Stopping because `out` said so leaves error() empty, which tells it apart from a
                // decoding failure.
                if (!out(std::move(piece)))
                    return false;
            }
            if (result == Z_STREAM_END) {
                m_streamEnded = true;
                // The loop runs again to see whether input remains after the end of the stream.
                continue;
            }
            // More output waits while the piece came out full; otherwise the input is used up.
            if (z.avail_out != 0 || result == Z_BUF_ERROR)
                break;
        }
    }
    return true;
}

bool PHttpContentDecoder::finish()
{
    if (!m_error.isEmpty())
        return false;
    // A body with no bytes at all is accepted even though no stream was ever started.
    if (!m_any)
        return true; // an empty body
    // For example, a gzip body cut off before its trailer fails here.
    if (!m_streamEnded) {
        m_error = QStringLiteral("the compressed body ends before its stream does");
        return false;
    }
    return true;
}
