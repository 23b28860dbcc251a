#pragma once

#include <QColor>
#include <QFont>

// One style of the type scale. No style names a font family: text inherits the theme's family.
struct PTextStyle
{
    int pixelSize = 14;
    int weight = 400;         // 100 … 900, as QFont::Weight
    qreal letterSpacing = 0;  // logical pixels
    qreal lineHeight = 1.0;   // line height as a multiple of the size
    QColor color;

    // `base` with this style's size, weight and letter spacing (family and the rest kept).
    QFont font(const QFont &base = QFont()) const;

    PTextStyle withWeight(int value) const;
    PTextStyle withColor(const QColor &value) const;

    bool operator==(const PTextStyle &other) const = default;
};
