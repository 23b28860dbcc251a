#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Decodes a response body sent with Content-Encoding gzip or deflate as its parts arrive, handing
// the decoded bytes on in pieces of at most kPieceBytes, so that whoever counts them can stop a body
// that decodes to more than it allows after one piece (a small compressed body may decode to
// gigabytes). A deflate body may come with its zlib wrapper (as the standard says) or without (as
// some servers send it); gzip bodies of several members are read whole.
class PHttpContentDecoder
{
public:
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    // The decoder for a Content-Encoding ("gzip", "x-gzip", "deflate"; any case, trimmed); none for
    // an encoding it does not know (and for "identity").
    static std::unique_ptr<PHttpContentDecoder> forEncoding(const QByteArray &contentEncoding);

    ~PHttpContentDecoder();
    PHttpContentDecoder(const PHttpContentDecoder &) = delete;
    PHttpContentDecoder &operator=(const PHttpContentDecoder &) = delete;

    // Decodes the next part of the body; `out` takes each decoded piece and answers whether to go
    // on. False when the body cannot be decoded (see error()) or `out` said stop.
    bool feed(QByteArrayView part, const std::function<bool(QByteArray)> &out);
    // The body ended: false (see error()) when its compressed stream did not.
    bool finish();
    const QString &error() const { return m_error; }

private:
    enum class Format { gzip, deflate };
    explicit PHttpContentDecoder(Format format);
    bool start(bool raw);

    struct Stream;
    Format m_format;
    std::unique_ptr<Stream> m_stream;
    QByteArray m_opening; // a deflate body's first byte, until the second tells its wrapper
    bool m_started = false;
    bool m_streamEnded = false;
    bool m_any = false;
    QString m_error;
};
