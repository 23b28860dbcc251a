#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the settings sections, drawn on a 24-unit grid in one colour.
class PSettingsIcons
{
public:
    enum class Kind {
        Person,
        Browser,      // a window with a globe
        Mail,         // an envelope
        Lock,
        Logout,       // an arrow leaving a door frame
        Delete,       // a bin
        ChevronRight,
        Clock,
        Check,
        Computer,     // a monitor on a stand
        Sun,
        Moon,
    };

    PSettingsIcons() = delete;

    // The icon as a square of `size` logical pixels at the pixel ratio.
    static QPixmap pixmap(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
    static QIcon icon(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
    // Draws the icon into `target` (a square) with the painter as it is set up.
    static void paint(QPainter &painter, Kind kind, const QRectF &target, const QColor &color);
};
