/*
 * Draws a fixed set of single-colour line icons and turns them into painter output, pixmaps or
 * icons. The file-local draw() works on a 24 by 24 unit grid and changes the painter's pen and
 * brush. paint() wraps it in save/restore and maps the grid onto a target rectangle. pixmap()
 * renders through paint() into a transparent high-DPI pixmap, and icon() builds a normal and a
 * disabled pixmap through pixmap().
 */
#include "app/features/settings/ui/sections/settings_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Coordinates are grid units with (12, 12) at the centre; the caller's transform decides the real
// size.
void draw(QPainter &p, PSettingsIcons::Kind kind, const QColor &color)
{
    using Kind = PSettingsIcons::Kind;
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case Kind::Person:
        p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
        // Qt arc angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of the
        // ellipse.
        p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
        break;
    case Kind::Browser:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
        break;
    case Kind::Mail: {
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.8, 7);
        flap.lineTo(12, 12.8);
        flap.lineTo(20.2, 7);
        p.drawPath(flap);
        break;
    }
    case Kind::Lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        p.drawArc(QRectF(8, 4, 8, 9), 0, 180 * 16);
        p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
        // The keyhole is a filled dot, so the pen is dropped and the brush takes the colour;
        // paint() restores both afterwards.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 15.5), 1.5, 1.5);
        break;
    case Kind::Logout: {
        QPainterPath frame;
        frame.moveTo(10, 4);
        frame.lineTo(5, 4);
        frame.lineTo(5, 20);
        frame.lineTo(10, 20);
        p.drawPath(frame);
        p.drawLine(QPointF(9.5, 12), QPointF(20, 12));
        p.drawLine(QPointF(16, 8), QPointF(20, 12));
        p.drawLine(QPointF(16, 16), QPointF(20, 12));
        break;
    }
    case Kind::Delete:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.8));
        p.drawLine(QPointF(10, 3.8), QPointF(14, 3.8));
        p.drawLine(QPointF(14, 3.8), QPointF(14.5, 6.5));
        p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case Kind::ChevronRight:
        p.drawLine(QPointF(9.5, 6), QPointF(15.5, 12));
        p.drawLine(QPointF(15.5, 12), QPointF(9.5, 18));
        break;
    case Kind::Clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
        break;
    case Kind::Check:
        p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(5, 12.5), QPointF(10, 17.5));
        p.drawLine(QPointF(10, 17.5), QPointF(19.5, 7));
        break;
    case Kind::Computer:
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
        p.drawLine(QPointF(12, 16), QPointF(12, 20));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        break;
    case Kind::Sun:
        p.drawEllipse(QPointF(12, 12), 4, 4);
        for (int i = 0; i < 8; ++i) {
            // Eight rays at 45-degree steps from radius 6.8 to 9: for i = 2 the direction is (0,
            // 1), so the ray runs from (12, 18.8) to (12, 21).
            const qreal angle = i * M_PI / 4;
            const QPointF direction(std::cos(angle), std::sin(angle));
            p.drawLine(QPointF(12, 12) + direction * 6.8, QPointF(12, 12) + direction * 9);
        }
        break;
    case Kind::Moon: {
        QPainterPath outer;
        outer.addEllipse(QPointF(12, 12), 8.5, 8.5);
        QPainterPath cut;
        cut.addEllipse(QPointF(16.5, 8), 7, 7);
        // The outer disc minus the offset disc leaves a crescent, outlined only because the brush
        // is empty.
        p.drawPath(outer.subtracted(cut));
        break;
    }
    }
}

} // namespace

void PSettingsIcons::paint(QPainter &painter, Kind kind, const QRectF &target, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    // A 48 by 48 target at (10, 10) scales by 2, so grid point (12, 8) lands at (34, 26); a
    // non-square target stretches the icon.
    painter.scale(target.width() / 24.0, target.height() / 24.0);
    draw(painter, kind, color);
    painter.restore();
}

QPixmap PSettingsIcons::pixmap(Kind kind, int size, const QColor &color, qreal ratio)
{
    // Size 24 at ratio 2 gives 48 by 48 device pixels that lay out as 24 logical ones, the units
    // paint() is given.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's pixels are undefined, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, kind, QRectF(0, 0, size, size), color);
    return pixmap;
}

QIcon PSettingsIcons::icon(Kind kind, int size, const QColor &color, qreal ratio)
{
    QIcon icon;
    icon.addPixmap(pixmap(kind, size, color, ratio), QIcon::Normal);
    // The disabled state uses the same RGB at alpha 97 of 255; the given colour's own alpha is
    // dropped.
    icon.addPixmap(pixmap(kind, size, QColor(color.red(), color.green(), color.blue(), 97), ratio), QIcon::Disabled);
    return icon;
}
