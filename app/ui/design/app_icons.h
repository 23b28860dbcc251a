#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the shell and the settings, drawn on a 24-unit grid in one colour.
class PAppIcons
{
public:
    enum class Kind {
        Dashboard,    // four tiles
        Feedback,     // a speech bubble with lines
        QrCode,       // three finder squares and a few modules
        Sparkles,     // one large and one small four-pointed star
        Settings,     // a gear
        Back,         // an arrow pointing left
        ChevronRight,
        Storefront,   // a shop with an awning
        Bell,
        Sliders,      // three sliders
        Person,
        Help,         // a question mark in a ring
    };

    PAppIcons() = delete;

    // The icon as a square of `size` logical pixels at the pixel ratio.
    static QPixmap pixmap(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
    // The icon for buttons and actions.
    static QIcon icon(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
};
