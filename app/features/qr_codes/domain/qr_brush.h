#pragma once

#include "app/features/qr_codes/domain/qr_design_types.h"

#include <QJsonObject>
#include <QList>
#include <QRgb>

#include <optional>

class QDebug;

// The colour of a QR code's modules: one solid colour, or a linear gradient of 2 to 4 colours from
// `begin` to `end`. A solid brush carries no gradient colours, begin top-left and end bottom-right;
// a gradient brush carries black as its colour. An immutable value; colours are ARGB (0xAARRGGBB).
class PQrBrush
{
public:
    // Solid opaque black.
    PQrBrush();
    PQrBrush(PQrBrushKind kind, QRgb color, QList<QRgb> colors, PQrAlignment begin, PQrAlignment end);

    static PQrBrush solid(QRgb color);
    static PQrBrush linearGradient(QList<QRgb> colors, PQrAlignment begin = PQrAlignment::topLeft(),
                                   PQrAlignment end = PQrAlignment::bottomRight());

    // Never fails. None gives solid black. A gradient keeps its first 4 colours (an unreadable one
    // becomes black); with fewer than 2 it becomes solid in its one colour, or black.
    static PQrBrush fromJson(const std::optional<QJsonObject> &json);
    // {"kind"}, then "color" for a solid brush, or "colors", "begin" and "end" ({"x", "y"}) for a
    // gradient.
    QJsonObject toJson() const;
    // The brush in the form rendering takes: a gradient keeps its first 4 colours and its corners
    // clamped to -1..1 (top-left and bottom-right when not finite); with one colour it becomes solid
    // in it, with none solid in its own colour. A solid brush drops any gradient data.
    PQrBrush normalized() const;

    PQrBrushKind kind() const { return m_kind; }
    QRgb color() const { return m_color; }
    const QList<QRgb> &colors() const { return m_colors; }
    PQrAlignment begin() const { return m_begin; }
    PQrAlignment end() const { return m_end; }
    bool isGradient() const { return m_kind == PQrBrushKind::linearGradient; }

    bool operator==(const PQrBrush &other) const = default;

private:
    PQrBrushKind m_kind = PQrBrushKind::solid;
    QRgb m_color = 0xFF000000u;
    QList<QRgb> m_colors;
    PQrAlignment m_begin = PQrAlignment::topLeft();
    PQrAlignment m_end = PQrAlignment::bottomRight();
};

size_t qHash(const PQrBrush &brush, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const PQrBrush &brush);
