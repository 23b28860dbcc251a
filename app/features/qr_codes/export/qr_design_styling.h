#pragma once

#include "app/features/qr_codes/domain/qr_code_design.h"
#include "platform/qr/qr_scan_warnings.h"
#include "platform/qr/styled_qr.h"

#include <QColor>
#include <QImage>
#include <QList>

#include <optional>

// How a card design's QR style becomes the styled renderer's decoration, and what the designer
// warns about. The preview and the export draw with the same decoration.
namespace PQrDesignStyling {

// A gradient brush with at least two colours becomes a linear gradient over the whole code;
// anything else the brush's solid colour.
PQrPaint paintFor(const PQrBrush &brush);

// smooth: the smooth symbol (rounding 1) for every module.
// squares: squares of the density with joined finder patterns, and alignment patterns as a square
//   ring round a single centre module.
// dots: dots of the density with joined finder and alignment patterns.
// custom ("Mixed"): square data modules of the density, smooth finder patterns, dotted timing
//   and alignment patterns.
PQrShape shapeFor(const PQrStyle &style);

// The decoration of the design's code: its shape and brush, the style's background, a quiet zone
// of 4 modules and, when an image is given and the logo scale is above 0, the image in the middle
// at the logo scale clamped to 0.08..0.25. With logo scale 0 no image is used.
PQrDecoration decorationFor(const PQrCodeDesign &design, const std::optional<QImage> &embeddedImage);

// The colours the contrast is judged by: a gradient's colours, else the brush's colour.
QList<QColor> contrastColors(const PQrBrush &brush);

// The design's warnings, in this order: a logo over 20 % of the code's width, then a foreground
// whose weakest colour has a contrast below 3 against the QR background.
QList<PQrScanWarning> scanWarnings(const PQrCodeDesign &design);

} // namespace PQrDesignStyling
