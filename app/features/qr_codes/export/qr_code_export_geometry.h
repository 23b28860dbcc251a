#pragma once

#include "app/features/qr_codes/export/qr_code_export_options.h"

#include <QSizeF>
#include <QString>

// The geometry that the card renderer, the PDF sheets and the designer's preview and page count
// share: millimetres to pixels and points, the classic caption's size and width limit, the size of
// a card and the A4 grid of cards. Pure functions; the caption is measured with PTextLayout.
class PQrCodeExportGeometry
{
public:
    PQrCodeExportGeometry() = delete;

    static constexpr double pointsPerMm = 72.0 / 25.4;

    // mm / 25.4 × dpi rounded to the nearest pixel (halves away from zero). Throws PArgumentError
    // "Millimeters and DPI must be finite and non-negative." for a length that is not finite or
    // below 0 (-0 passes), a dpi that is not finite or not above 0, or a result beyond an int.
    static int mmToPx(double mm, double dpi);
    static double mmToPt(double mm) { return mm * pointsPerMm; }

    // The classic caption's width limit: the QR size above or below the code, 72 % of it (at least
    // 1 px) beside it.
    static int textMaxWidthPx(PQrCodeExportTextPosition position, int qrPx);
    static double textMaxWidthMm(PQrCodeExportTextPosition position, double dpi, double qrSizeMm);
    // The classic caption's font size: 6.5 % of the code's pixel size, never under 36 px.
    static double textFontSizeMm(double qrSizeMm, double dpi);
    // The caption laid out (bold, at most 6 lines, "..." when cut) within the width, in mm.
    static QSizeF textLayoutMm(const QString &text, double dpi, double maxWidthMm, double qrSizeMm);

    // The card's size: a design's frame as it is; a classic card's code with its 7 mm margins,
    // plus the caption and its 4 mm gap when there is one.
    static QSizeF cardContentSizeMm(const PQrCodeExportOptions &options, double dpi);
    // The card's box on a sheet: a design's frame, a classic card at 220 dpi plus its 5 mm inset on
    // each side.
    static QSizeF pdfCardSizeMm(const PQrCodeExportOptions &options);
    // Columns and rows of cards on an A4 page within 14 mm margins and 8 mm gaps (at least 1 × 1).
    static PQrCodeExportPageLayout pdfPageLayout(const PQrCodeExportOptions &options);
};
