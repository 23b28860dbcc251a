/*
 * Loads a design's logo in three steps. load checks the link and the scale, fetches the bytes
 * through the fetcher, then decodes them on a worker thread. By default the fetcher is a new
 * bounded HTTP client for each call. loadForExport wraps any failure of load in PQrLogoException,
 * carrying the cause's message. decode checks the format and the dimensions before reading any
 * pixels.
 */
#include "app/features/qr_codes/export/qr_logo_loader.h"

#include "platform/async/worker.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/errors/exceptions.h"

#include <QBuffer>
#include <QImageReader>

#include <exception>

namespace {

void throwUnreadable()
{
    throw PStateError(QStringLiteral("QR logo image could not be read."));
}

} // namespace

PQrLogoLoader::PQrLogoLoader()
    : PQrLogoLoader(Fetcher())
{
}

PQrLogoLoader::PQrLogoLoader(Fetcher fetcher)
    : m_fetcher(std::move(fetcher))
{
    // An empty Fetcher, whether from the default constructor or passed by a caller, falls back to
    // fetchWithBoundedClient.
    if (!m_fetcher)
        m_fetcher = &PQrLogoLoader::fetchWithBoundedClient;
}

QCoro::Task<std::optional<QImage>> PQrLogoLoader::load(QString logoUrl, double logoScale) const
{
    const QString link = logoUrl.trimmed();
    // Writing !(logoScale > 0) also treats NaN as no logo, which logoScale <= 0 would let through.
    if (link.isEmpty() || !(logoScale > 0))
        co_return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw PStateError(QStringLiteral("QR logo URL is invalid."));

    // The copy lives in the coroutine frame, so the callable outlives the task it returns while
    // the coroutine is suspended.
    Fetcher fetcher = m_fetcher;
    auto fetch = fetcher(url);
    const QByteArray bytes = co_await std::move(fetch);
    // The bytes are captured by value, so the worker decodes its own copy.
    auto decoding = PWorker::run([bytes]() { return decode(bytes); });
    QImage image = co_await std::move(decoding);
    co_return std::optional<QImage>(std::move(image));
}

QCoro::Task<std::optional<QImage>> PQrLogoLoader::loadForExport(QString logoUrl, double logoScale) const
{
    std::exception_ptr failure;
    try {
        // Both awaits sit inside the try, so failures in fetching and in decoding are both caught.
        auto loading = load(std::move(logoUrl), logoScale);
        co_return co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    const PException *cause = PErrors::asPException(failure);
    // A failure that is not a PException still yields a message, through PErrors::text.
    throw PQrLogoException(cause ? cause->message() : PErrors::text(failure));
}

QCoro::Task<QByteArray> PQrLogoLoader::fetchWithBoundedClient(QUrl url)
{
    auto client = std::make_unique<PBoundedHttpClient>();
    std::exception_ptr failure;
    PHttpResponse response;
    try {
        auto request = client->get(url);
        response = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // The client is closed on success and on failure, before any error is rethrown.
    client->close();
    if (failure)
        std::rethrow_exception(failure);
    // A 404 fails with "QR logo request failed with status 404.", and so does a 304.
    if (response.statusCode < 200 || response.statusCode > 299)
        throw PStateError(QStringLiteral("QR logo request failed with status %1.").arg(response.statusCode));
    co_return QByteArray(response.body);
}

QImage PQrLogoLoader::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMb);
    // The format is judged from the content alone, since the buffer has no file name.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "webp")
        throwUnreadable();
    // QImageReader::size reads only the header, so a 5000-pixel-wide image is refused before its
    // pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > maxImageSide
        || size.height() > maxImageSide)
        throwUnreadable();
    QImage image = reader.read();
    if (image.isNull())
        throwUnreadable();
    // Every card draws it: convert it once to the format painting uses.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
