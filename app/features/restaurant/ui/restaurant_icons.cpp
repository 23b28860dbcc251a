/*
 * Paints the switcher icons into pixmaps. draw() makes a transparent pixmap of size × ratio device
 * pixels, scales the painter so that 24 units fill `size` logical pixels, and runs the given
 * painting. Each icon draws in those grid units, and every stroke uses the 2-unit round pen from
 * stroke().
 */
#include "app/features/restaurant/ui/restaurant_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

QPixmap draw(int size, qreal ratio, const std::function<void(QPainter &)> &paint)
{
    // Example: size 20 at ratio 2 gives a 40 × 40 pixmap; with the device pixel ratio set,
    // painting covers 20 × 20 logical pixels, and the 20/24 scale maps the grid onto them.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    paint(painter);
    return pixmap;
}

QPen stroke(const QColor &color)
{
    // Round caps and joins keep the chevron and check ends soft at this 2-unit width.
    return QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

QPixmap PRestaurantIcons::unfold(int size, const QColor &color, qreal ratio)
{
    return draw(size, ratio, [&color](QPainter &painter) {
        painter.setPen(stroke(color));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(8, 9.5), QPointF(12, 5.5), QPointF(16, 9.5)}));
        painter.drawPolyline(QPolygonF({QPointF(8, 14.5), QPointF(12, 18.5), QPointF(16, 14.5)}));
    });
}

QPixmap PRestaurantIcons::checkCircle(int size, const QColor &color, qreal ratio)
{
    return draw(size, ratio, [&color](QPainter &painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 12), 10.0, 10.0);
        // Clear mode erases whatever the pen covers, whatever its colour, so the check mark
        // becomes a transparent cut through the disc.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(stroke(Qt::black));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
    });
}

QPixmap PRestaurantIcons::emptyCircle(int size, const QColor &color, qreal ratio)
{
    return draw(size, ratio, [&color](QPainter &painter) {
        painter.setPen(stroke(color));
        painter.setBrush(Qt::NoBrush);
        // Radius 9 with a 2-unit pen spans 8 to 10 units from the centre, matching the filled
        // 10-unit disc of the check icon.
        painter.drawEllipse(QPointF(12, 12), 9.0, 9.0);
    });
}

QPixmap PRestaurantIcons::addCircle(int size, const QColor &color, qreal ratio)
{
    return draw(size, ratio, [&color](QPainter &painter) {
        painter.setPen(stroke(color));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 12), 9.0, 9.0);
        painter.drawLine(QPointF(12, 8), QPointF(12, 16));
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
    });
}
