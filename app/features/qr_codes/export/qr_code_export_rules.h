#pragma once

#include <QString>

// The limits every export keeps to, checked before anything is drawn.
namespace PQrExportRules {

// Byte-mode capacity of a version-40 QR code at error-correction level H.
constexpr int maxUrlUtf8Bytes = 1273;
constexpr int maxUrlLength = 2048; // UTF-16 code units
// A PDF holds at most this many cards (items × copies).
constexpr int maxCardsPerPdf = 1000;
constexpr int minCopies = 1;
constexpr int maxCopies = 100;
// No rendered card is wider or higher than this, nor has more pixels than maxRasterPixels.
constexpr int maxRasterSide = 3072;
constexpr qint64 maxRasterPixels = 8388608;

// The first n Unicode code points of the text (a surrogate pair counts once and is never split).
QString boundedText(const QString &text, int n);

// A size that is not a finite number becomes 60 mm; the result is clamped to 35..100 mm.
double finiteQrSizeMm(double value);

// Checks a guest link before it is encoded; throws PArgumentError with one of
// "QR export URL must contain 1-2048 characters.",
// "QR export URL must be an HTTP(S) URL without credentials." or
// "QR export URL exceeds the QR code byte-capacity limit.", in that order of checking.
void validateUrl(const QString &url);

// Throws PStateError "QR export raster exceeds the 3072px / 8388608-pixel safety limit." unless
// 0 < width, height <= 3072 and width × height <= 8388608.
void validateRasterDimensions(qint64 width, qint64 height);

} // namespace PQrExportRules
