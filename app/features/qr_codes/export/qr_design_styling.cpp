/*
 * Maps a card design's QR style onto the styled renderer's inputs. paintFor turns a brush into a
 * paint, and shapeFor picks the symbol for each kind of pattern. decorationFor joins both with the
 * background, a quiet zone and an optional logo. scanWarnings hands the brush's colours, the logo
 * scale and the background to the scan rules. Every colour is stored as QRgb and converted with
 * QColor::fromRgba, so its alpha is kept.
 */
#include "app/features/qr_codes/export/qr_design_styling.h"

#include <algorithm>

namespace PQrDesignStyling {

PQrPaint paintFor(const PQrBrush &brush)
{
    // A gradient brush with only one colour, or none, is drawn in brush.color() instead, so a
    // gradient always has two stops or more.
    if (brush.kind() == PQrBrushKind::linearGradient && brush.colors().size() >= 2) {
        QList<QColor> colors;
        for (const QRgb color : brush.colors())
            colors.append(QColor::fromRgba(color));
        return PQrPaint::linearGradient(colors, QPointF(brush.begin().x, brush.begin().y),
                                        QPointF(brush.end().x, brush.end().y));
    }
    return PQrPaint::solid(QColor::fromRgba(brush.color()));
}

PQrShape shapeFor(const PQrStyle &style)
{
    const double density = style.moduleDensity();
    switch (style.shape()) {
    case PQrShapeKind::smooth:
        return PQrShape::of(PQrSymbol::smooth(1.0));
    case PQrShapeKind::dots:
        return PQrShape::of(PQrSymbol::dots(density, true));
    case PQrShapeKind::custom: {
        // Mixed starts from plain squares for every pattern, then overrides the finder, timing and
        // alignment patterns one by one.
        PQrShape shape = PQrShape::of(PQrSymbol::squares(density, false));
        shape.finder = PQrSymbol::smooth(1.0);
        shape.timing = PQrSymbol::dots(density, true);
        shape.alignment = PQrAlignmentStyle::symbol;
        shape.alignmentSymbol = PQrSymbol::dots(density, true);
        return shape;
    }
    case PQrShapeKind::squares:
        break;
    }
    // The squares case breaks out of the switch to here and gets the square-ring alignment
    // pattern.
    PQrShape shape = PQrShape::of(PQrSymbol::squares(density, true));
    shape.alignment = PQrAlignmentStyle::squareRing;
    return shape;
}

PQrDecoration decorationFor(const PQrCodeDesign &design, const std::optional<QImage> &embeddedImage)
{
    const PQrStyle &style = design.qrStyle();
    PQrDecoration decoration;
    decoration.shape = shapeFor(style);
    decoration.paint = paintFor(style.foreground());
    decoration.background = QColor::fromRgba(style.backgroundColor());
    decoration.quietZoneModules = 4;
    // The logo scale is clamped when the logo is placed: 0.3 is drawn at 0.25 and 0.05 at 0.08. A
    // null image, or a scale of 0 or NaN, draws no logo.
    if (embeddedImage && !embeddedImage->isNull() && style.logoScale() > 0)
        decoration.image = PQrEmbeddedImage{*embeddedImage, std::clamp(style.logoScale(), 0.08, 0.25)};
    return decoration;
}

QList<QColor> contrastColors(const PQrBrush &brush)
{
    QList<QColor> colors;
    // Unlike paintFor, a one-colour gradient is judged by its own colour. Only an empty gradient
    // falls back to brush.color().
    if (brush.kind() == PQrBrushKind::linearGradient && !brush.colors().isEmpty()) {
        for (const QRgb color : brush.colors())
            colors.append(QColor::fromRgba(color));
    } else {
        colors.append(QColor::fromRgba(brush.color()));
    }
    return colors;
}

QList<PQrScanWarning> scanWarnings(const PQrCodeDesign &design)
{
    const PQrStyle &style = design.qrStyle();
    return PQrScanRules::warnings(style.logoScale(), contrastColors(style.foreground()),
                                  QColor::fromRgba(style.backgroundColor()));
}

} // namespace PQrDesignStyling
