/*
 * Converts export lengths from millimetres to pixels and derives card boxes and the A4 grid from
 * export options. mmToPx is the one conversion behind the caption's width limit and font size,
 * which feed textLayoutMm. cardContentSizeMm adds the margins and caption to the code,
 * pdfCardSizeMm fixes that at 220 dpi and adds the inset, and pdfPageLayout counts how many boxes
 * fit a page. A design's frame size skips all caption measuring.
 */
#include "app/features/qr_codes/export/qr_code_export_geometry.h"

#include "app/ui/text_layout.h"
#include "platform/errors/exceptions.h"

#include <algorithm>
#include <climits>
#include <cmath>

int PQrCodeExportGeometry::mmToPx(double mm, double dpi)
{
    const auto refuse = [] {
        throw PArgumentError(QStringLiteral("Millimeters and DPI must be finite and non-negative."));
    };
    // Rejecting a dpi of 0 here also guards the divisions by dpi in textMaxWidthMm and
    // textFontSizeMm, which call this first.
    if (!std::isfinite(mm) || mm < 0 || !std::isfinite(dpi) || dpi <= 0)
        refuse();
    // 60 mm at 220 dpi: 60 / 25.4 × 220 = 519.68, rounded to 520 px.
    const double px = std::round(mm / 25.4 * dpi);
    // Checked before the cast because converting a double beyond INT_MAX to int is undefined
    // behaviour.
    if (px > double(INT_MAX))
        refuse();
    return int(px);
}

int PQrCodeExportGeometry::textMaxWidthPx(PQrCodeExportTextPosition position, int qrPx)
{
    switch (position) {
    case PQrCodeExportTextPosition::left:
    case PQrCodeExportTextPosition::right:
        // A 520 px code with a caption beside it: 520 × 0.72 = 374.4, so 374 px. A 0 px code still
        // gets 1 px.
        return std::max(1, int(std::lround(qrPx * 0.72)));
    case PQrCodeExportTextPosition::top:
    case PQrCodeExportTextPosition::bottom:
        break;
    }
    return qrPx;
}

double PQrCodeExportGeometry::textMaxWidthMm(PQrCodeExportTextPosition position, double dpi, double qrSizeMm)
{
    // The limit goes through whole pixels so it matches the renderer's pixel limit: 374 px / 220 ×
    // 25.4 ≈ 43.18 mm.
    return textMaxWidthPx(position, mmToPx(qrSizeMm, dpi)) / dpi * 25.4;
}

double PQrCodeExportGeometry::textFontSizeMm(double qrSizeMm, double dpi)
{
    // The 36 px floor wins until the code reaches about 554 px. At 520 px, 0.065 × 520 = 33.8, so
    // 36 px, which is 36 / 220 × 25.4 ≈ 4.16 mm.
    const double px = std::max(36.0, 0.065 * mmToPx(qrSizeMm, dpi));
    return px / dpi * 25.4;
}

QSizeF PQrCodeExportGeometry::textLayoutMm(const QString &text, double dpi, double maxWidthMm, double qrSizeMm)
{
    const PTextLayout layout(text, {textFontSizeMm(qrSizeMm, dpi), 700, {}}, maxWidthMm, 6);
    return layout.size();
}

QSizeF PQrCodeExportGeometry::cardContentSizeMm(const PQrCodeExportOptions &options, double dpi)
{
    if (options.design)
        return {options.design->frameWidthMm(), options.design->frameHeightMm()};
    const double q = options.qrSizeMm;
    if (!options.hasVisibleText())
        return {q + 14, q + 14};
    const QSizeF text = textLayoutMm(options.text.trimmed(), dpi,
                                     textMaxWidthMm(options.textPosition, dpi, q), q);
    switch (options.textPosition) {
    case PQrCodeExportTextPosition::left:
    case PQrCodeExportTextPosition::right:
        // Text 40 × 10 mm beside a 60 mm code: 40 + 14 + 4 + 60 = 118 wide, max(10, 60) + 14 = 74
        // high.
        return {text.width() + 14 + 4 + q, std::max(text.height(), q) + 14};
    case PQrCodeExportTextPosition::top:
    case PQrCodeExportTextPosition::bottom:
        break;
    }
    // Text 50 × 10 mm above or below a 60 mm code: max(50, 60) + 14 = 74 wide, 10 + 14 + 4 + 60 =
    // 88 high.
    return {std::max(text.width(), q) + 14, text.height() + 14 + 4 + q};
}

QSizeF PQrCodeExportGeometry::pdfCardSizeMm(const PQrCodeExportOptions &options)
{
    if (options.design)
        return {options.design->frameWidthMm(), options.design->frameHeightMm()};
    // A classic 74 × 74 mm card becomes an 84 × 84 mm box.
    return cardContentSizeMm(options, 220) + QSizeF(10, 10);
}

namespace {
// How many boxes of `size` (plus the 8 mm gap) fit into `room`; at least 1, also for sizes that
// are not finite numbers.
int fitting(double room, double size)
{
    // Each box is counted with one gap: 190 / (84 + 8) = 2.06, so 2 columns. A NaN or infinite
    // size fails isfinite and gives 1. The cap at 1000 keeps the int conversion in range.
    const double count = std::floor(room / (size + 8));
    return std::isfinite(count) && count >= 1 ? int(std::min(count, 1000.0)) : 1;
}
} // namespace

PQrCodeExportPageLayout PQrCodeExportGeometry::pdfPageLayout(const PQrCodeExportOptions &options)
{
    const QSizeF card = pdfCardSizeMm(options);
    PQrCodeExportPageLayout layout;
    layout.cardSizeMm = card;
    // 190 and 277 are the A4 sides, 210 and 297 mm, less two 14 mm margins.
    layout.columns = fitting(190, card.width());
    layout.rows = fitting(277, card.height());
    return layout;
}
