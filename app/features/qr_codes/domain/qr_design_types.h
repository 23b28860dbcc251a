#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The small value types a QR card design is made of. In JSON an enumeration is written as its
// value's name.

// How the modules of a QR code are drawn.
enum class PQrShapeKind { smooth, squares, dots, custom };
// How the modules are coloured.
enum class PQrBrushKind { solid, linearGradient };
// The side of the card (or of the QR code) a text line sits on.
enum class PQrTextPosition { top, bottom, left, right };

QString qrShapeKindName(PQrShapeKind kind);
QString qrBrushKindName(PQrBrushKind kind);
QString qrTextPositionName(PQrTextPosition position);

// The value whose name is exactly `name` (case-sensitive); none for any other text.
std::optional<PQrShapeKind> qrShapeKindFromName(QStringView name);
std::optional<PQrBrushKind> qrBrushKindFromName(QStringView name);
std::optional<PQrTextPosition> qrTextPositionFromName(QStringView name);

// A point in the unit square of the QR area, each coordinate from -1 to 1: (-1, -1) is the
// top-left corner, (1, 1) the bottom-right one.
struct PQrAlignment
{
    double x = 0;
    double y = 0;

    static constexpr PQrAlignment topLeft() { return {-1, -1}; }
    static constexpr PQrAlignment bottomRight() { return {1, 1}; }

    bool operator==(const PQrAlignment &) const = default;
};

size_t qHash(const PQrAlignment &alignment, size_t seed = 0) noexcept;
