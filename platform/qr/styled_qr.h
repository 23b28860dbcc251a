#pragma once

#include "platform/qr/qr_matrix.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

// The colour of a styled QR code: one solid colour, or a linear gradient of evenly spaced stops laid
// over the whole code (clamped beyond its ends). begin and end are alignments in the code's unit
// square: (-1, -1) its top-left corner, (1, 1) its bottom-right one.
struct PQrPaint
{
    QColor color = Qt::black;
    QList<QColor> gradientColors; // two or more make a gradient
    QPointF begin{-1, -1};
    QPointF end{1, 1};

    static PQrPaint solid(const QColor &color);
    static PQrPaint linearGradient(const QList<QColor> &colors, QPointF begin = {-1, -1}, QPointF end = {1, 1});

    bool isGradient() const { return gradientColors.size() >= 2; }
    // The brush for a code painted into `codeRect` (the modules' square, without the quiet zone).
    QBrush brushFor(const QRectF &codeRect) const;

    bool operator==(const PQrPaint &other) const = default;
};

// How modules are drawn.
enum class PQrSymbolKind {
    smooth,  // neighbouring modules flow into one shape with rounded outer and inner corners
    squares, // each module a square of `density` × the module size
    dots,    // each module a circle of `density` × the module size across
};

struct PQrSymbol
{
    PQrSymbolKind kind = PQrSymbolKind::squares;
    double density = 1.0;        // squares and dots: share of the module cell that is filled, 0.5..1
    double roundFactor = 1.0;    // smooth: 0 (square corners) .. 1 (half a module of radius)
    double cornerRounding = 0.0; // squares: corner radius as a share of half the square
    // Squares and dots: finder (and, for dots, alignment) patterns drawn as joined shapes instead
    // of module by module.
    bool joinPatterns = true;

    static PQrSymbol smooth(double roundFactor = 1.0);
    static PQrSymbol squares(double density = 1.0, bool joinFinders = true, double cornerRounding = 0.0);
    static PQrSymbol dots(double density = 1.0, bool joinPatterns = true);

    bool operator==(const PQrSymbol &other) const = default;
};

// What the alignment patterns of a composite shape look like.
enum class PQrAlignmentStyle {
    base,         // drawn by the base symbol like any module
    symbol,       // drawn by `alignmentSymbol`
    squareRing,   // a ring one module wide round the single centre module, both square
};

// A base symbol for the data modules and optional shapes of their own for the finder, timing and
// alignment patterns; a component with its own shape is left out of the base symbol's painting.
struct PQrShape
{
    PQrSymbol base;
    std::optional<PQrSymbol> finder;
    std::optional<PQrSymbol> timing;
    PQrAlignmentStyle alignment = PQrAlignmentStyle::base;
    PQrSymbol alignmentSymbol;

    static PQrShape of(const PQrSymbol &symbol) { return PQrShape{symbol, {}, {}, PQrAlignmentStyle::base, {}}; }

    bool operator==(const PQrShape &other) const = default;
};

// An image embedded in the middle of the code: fitted (aspect ratio kept) into a centred square of
// `scale` × the code's width, clipped to it; the modules under that square are left out.
struct PQrEmbeddedImage
{
    QImage image;
    double scale = 0.2;
};

// Everything that decides how a QR code is painted.
struct PQrDecoration
{
    PQrShape shape = PQrShape::of(PQrSymbol::squares());
    PQrPaint paint;
    QColor background = Qt::white; // fills the whole target, quiet zone included; transparent leaves it
    int quietZoneModules = 4;
    std::optional<PQrEmbeddedImage> image;
};

// Paints QR codes with a decoration. Safe to use from any thread (each call owns what it makes).
namespace PStyledQr {

// Paints the code into `target` (a square; the quiet zone is part of it).
void paint(QPainter &painter, const PQrMatrix &matrix, const PQrDecoration &decoration, const QRectF &target);

// The code as an image of size × size pixels (ARGB32 premultiplied).
QImage render(const PQrMatrix &matrix, const PQrDecoration &decoration, int size);

// The square, within a target painted by paint(), that holds the modules (the quiet zone removed).
QRectF codeRect(const PQrMatrix &matrix, const PQrDecoration &decoration, const QRectF &target);

} // namespace PStyledQr
