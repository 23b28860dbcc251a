#pragma once

#include "platform/errors/exceptions.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// A card's logo could not be had (no answer, a refused answer, no readable PNG, JPEG or WebP): the
// export names it, so the owner can switch the logo off or replace it. The message is the
// loader's failure's.
class PQrLogoException : public PException
{
public:
    using PException::PException;
    QString typeName() const override { return QStringLiteral("QrLogoException"); }
};

// Loads the centre logo of a card design, once per export: the bytes come through the bounded
// HTTP client (http and https only; PNG, JPEG or WebP; at most 2 MiB; 10 s in all) and are decoded
// off the UI thread within fixed size and memory limits.
class PQrLogoLoader
{
public:
    // Fetches the bytes of an image link; fails like PBoundedHttpClient::get and with
    // "QR logo request failed with status <code>." for a status outside 200..299.
    using Fetcher = std::function<QCoro::Task<QByteArray>(QUrl)>;

    // Decoding limits: the larger side of the image, and the memory a decoder may take.
    static constexpr int maxImageSide = 4096;
    static constexpr int allocationLimitMb = 64;

    // With no fetcher, each fetch uses a new PBoundedHttpClient with its default settings, closed
    // after the fetch whatever happens.
    PQrLogoLoader();
    explicit PQrLogoLoader(Fetcher fetcher);

    // The logo of a design with this logo link and logo scale: none when the trimmed link is
    // empty or the scale is not above 0 (nothing is fetched then). Throws PStateError
    // "QR logo URL is invalid." for a link that does not parse or is not http(s), the fetcher's
    // failures unchanged, and PStateError "QR logo image could not be read." for bytes that are no
    // PNG, JPEG or WebP image within the limits.
    QCoro::Task<std::optional<QImage>> load(QString logoUrl, double logoScale) const;

    // load(), with every failure turned into PQrLogoException.
    QCoro::Task<std::optional<QImage>> loadForExport(QString logoUrl, double logoScale) const;

    // One fetch through a new bounded HTTP client.
    static QCoro::Task<QByteArray> fetchWithBoundedClient(QUrl url);

    // Decodes the bytes within the limits (any thread); throws PStateError as load() does.
    static QImage decode(const QByteArray &bytes);

private:
    Fetcher m_fetcher;
};
