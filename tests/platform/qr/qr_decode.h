#pragma once

// Reads QR codes back from images with zxing-cpp, for the tests of the renderer and the exports.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>

struct PDecodedQr
{
    bool valid = false;
    QString text;
    QString ecLevel; // "L", "M", "Q" or "H"
    QPointF centre;
};

namespace PQrDecode {

// The image on white, as 8-bit luminance (a decoder reads transparent pixels as black).
inline QImage luminance(const QImage &image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

inline PDecodedQr fromResult(const ZXing::Result &result)
{
    PDecodedQr decoded;
    decoded.valid = result.isValid();
    decoded.text = QString::fromStdString(result.text());
    decoded.ecLevel = QString::fromStdString(result.ecLevel());
    const auto position = result.position();
    double x = 0;
    double y = 0;
    for (int i = 0; i < 4; ++i) {
        x += position[i].x;
        y += position[i].y;
    }
    decoded.centre = QPointF(x / 4, y / 4);
    return decoded;
}

inline ZXing::DecodeHints hints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(false);
    return hints;
}

// The one QR code in the image (invalid when none is found).
inline PDecodedQr decode(const QImage &image)
{
    const QImage gray = luminance(image);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    return fromResult(ZXing::ReadBarcode(view, hints()));
}

// Every QR code in the image, in reading order: rows from the top (centres within rowTolerance
// pixels count as one row), left to right within a row.
inline QList<PDecodedQr> decodeAll(const QImage &image, double rowTolerance)
{
    const QImage gray = luminance(image);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    QList<PDecodedQr> codes;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints()))
        codes.append(fromResult(result));
    std::sort(codes.begin(), codes.end(), [rowTolerance](const PDecodedQr &a, const PDecodedQr &b) {
        if (std::abs(a.centre.y() - b.centre.y()) > rowTolerance)
            return a.centre.y() < b.centre.y();
        return a.centre.x() < b.centre.x();
    });
    return codes;
}

} // namespace PQrDecode
