#pragma once

#include "app/features/qr_codes/domain/qr_brush.h"
#include "app/features/qr_codes/domain/qr_design_types.h"

#include <QJsonObject>
#include <QRgb>

#include <optional>

class QDebug;

// How a card's QR code is drawn: the module shape, how much of each module cell is filled (0.5 to
// 1), the modules' brush, the background of the QR area and the centre logo's size as a fraction
// of the QR width (0 = no logo, at most 0.25). An immutable value.
class PQrStyle
{
public:
    // Squares, density 1, solid black on opaque white, no logo.
    PQrStyle();
    PQrStyle(PQrShapeKind shape, double moduleDensity, PQrBrush foreground, QRgb backgroundColor, double logoScale);

    // Never fails. None gives the default style; a missing, mistyped or out-of-range value its
    // default or clamp.
    static PQrStyle fromJson(const std::optional<QJsonObject> &json);
    // {"shape", "moduleDensity", "foreground", "backgroundColor", "logoScale"}.
    QJsonObject toJson() const;

    // What to change in copyWith(); a field left empty keeps its value. Nothing is clamped.
    struct Changes
    {
        std::optional<PQrShapeKind> shape = std::nullopt;
        std::optional<double> moduleDensity = std::nullopt;
        std::optional<PQrBrush> foreground = std::nullopt;
        std::optional<QRgb> backgroundColor = std::nullopt;
        std::optional<double> logoScale = std::nullopt;
    };
    [[nodiscard]] PQrStyle copyWith(const Changes &changes) const;

    PQrShapeKind shape() const { return m_shape; }
    double moduleDensity() const { return m_moduleDensity; }
    const PQrBrush &foreground() const { return m_foreground; }
    QRgb backgroundColor() const { return m_backgroundColor; }
    double logoScale() const { return m_logoScale; }

    bool operator==(const PQrStyle &other) const = default;

private:
    PQrShapeKind m_shape = PQrShapeKind::squares;
    double m_moduleDensity = 1.0;
    PQrBrush m_foreground;
    QRgb m_backgroundColor = 0xFFFFFFFFu;
    double m_logoScale = 0.0;
};

size_t qHash(const PQrStyle &style, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const PQrStyle &style);
