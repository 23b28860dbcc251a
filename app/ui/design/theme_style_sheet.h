#pragma once

#include <QColor>
#include <QString>

struct PTheme;

// Turns a theme's component settings into the application style sheet. Widgets choose a variant
// with the dynamic property "pRole" (filled, raised, outlined, text, card, appBar …) and a style of the
// type scale with the properties PTypography sets.
class PThemeStyleSheet
{
public:
    static QString build(const PTheme &theme);

    // "#rrggbb" for an opaque colour, "rgba(r, g, b, a)" otherwise.
    static QString css(const QColor &color);

    static const char *const roleProperty;
};
