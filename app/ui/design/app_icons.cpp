#include "app/ui/design/app_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

void drawStar(QPainter &p, QPointF centre, qreal radius, const QColor &color)
{
    // A four-pointed star with concave sides.
    QPainterPath star;
    star.moveTo(centre.x(), centre.y() - radius);
    star.quadTo(centre, QPointF(centre.x() + radius, centre.y()));
    star.quadTo(centre, QPointF(centre.x(), centre.y() + radius));
    star.quadTo(centre, QPointF(centre.x() - radius, centre.y()));
    star.quadTo(centre, QPointF(centre.x(), centre.y() - radius));
    p.save();
    p.setBrush(color);
    p.drawPath(star);
    p.restore();
}

void drawGear(QPainter &p)
{
    constexpr int teeth = 8;
    constexpr qreal outer = 9.5;
    constexpr qreal inner = 7.2;
    QPainterPath gear;
    for (int i = 0; i < teeth * 2; ++i) {
        // Each tooth is a flat top between two sloped flanks.
        const qreal r = (i % 2 == 0) ? outer : inner;
        const qreal a0 = (i - 0.28) * M_PI / teeth;
        const qreal a1 = (i + 0.28) * M_PI / teeth;
        const QPointF from(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF to(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0)
            gear.moveTo(from);
        else
            gear.lineTo(from);
        gear.lineTo(to);
    }
    gear.closeSubpath();
    p.drawPath(gear);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void draw(QPainter &p, PAppIcons::Kind kind, const QColor &color)
{
    using Kind = PAppIcons::Kind;
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case Kind::Dashboard:
        p.drawRoundedRect(QRectF(3.5, 3.5, 7, 9), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13.5, 3.5, 7, 5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13.5, 11.5, 7, 9), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3.5, 15.5, 7, 5), 1.5, 1.5);
        break;
    case Kind::Feedback: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 18, 13), 2.5, 2.5);
        p.drawPath(bubble);
        QPainterPath tail;
        tail.moveTo(7, 17);
        tail.lineTo(6, 21);
        tail.lineTo(11, 17);
        p.drawPath(tail);
        p.drawLine(QPointF(7, 9), QPointF(17, 9));
        p.drawLine(QPointF(7, 12.5), QPointF(14, 12.5));
        break;
    }
    case Kind::QrCode:
        p.drawRect(QRectF(3.5, 3.5, 6.5, 6.5));
        p.drawRect(QRectF(14, 3.5, 6.5, 6.5));
        p.drawRect(QRectF(3.5, 14, 6.5, 6.5));
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRect(QRectF(5.6, 5.6, 2.3, 2.3));
        p.drawRect(QRectF(16.1, 5.6, 2.3, 2.3));
        p.drawRect(QRectF(5.6, 16.1, 2.3, 2.3));
        p.drawRect(QRectF(13.5, 13.5, 2.5, 2.5));
        p.drawRect(QRectF(18, 13.5, 2.5, 2.5));
        p.drawRect(QRectF(15.75, 15.75, 2.5, 2.5));
        p.drawRect(QRectF(13.5, 18, 2.5, 2.5));
        p.drawRect(QRectF(18, 18, 2.5, 2.5));
        p.restore();
        break;
    case Kind::Sparkles:
        p.setPen(Qt::NoPen);
        drawStar(p, QPointF(10, 13), 8, color);
        drawStar(p, QPointF(18.5, 5.5), 3.5, color);
        break;
    case Kind::Settings:
        drawGear(p);
        break;
    case Kind::Back:
        p.drawLine(QPointF(19, 12), QPointF(5.5, 12));
        p.drawLine(QPointF(11, 6), QPointF(5, 12));
        p.drawLine(QPointF(11, 18), QPointF(5, 12));
        break;
    case Kind::ChevronRight:
        p.drawLine(QPointF(9.5, 6), QPointF(15.5, 12));
        p.drawLine(QPointF(15.5, 12), QPointF(9.5, 18));
        break;
    case Kind::Storefront: {
        QPainterPath awning;
        awning.moveTo(3, 9);
        awning.lineTo(4.5, 4);
        awning.lineTo(19.5, 4);
        awning.lineTo(21, 9);
        awning.closeSubpath();
        p.drawPath(awning);
        p.drawLine(QPointF(9, 4), QPointF(8, 9));
        p.drawLine(QPointF(15, 4), QPointF(16, 9));
        p.drawLine(QPointF(5, 9), QPointF(5, 20));
        p.drawLine(QPointF(19, 9), QPointF(19, 20));
        p.drawLine(QPointF(3.5, 20), QPointF(20.5, 20));
        p.drawRect(QRectF(10, 14, 4, 6));
        break;
    }
    case Kind::Bell: {
        QPainterPath bell;
        bell.moveTo(5, 17);
        bell.lineTo(6.5, 15);
        bell.lineTo(6.5, 10.5);
        bell.cubicTo(6.5, 7, 9, 4.5, 12, 4.5);
        bell.cubicTo(15, 4.5, 17.5, 7, 17.5, 10.5);
        bell.lineTo(17.5, 15);
        bell.lineTo(19, 17);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawArc(QRectF(9.8, 17.8, 4.4, 3.6), 180 * 16, 180 * 16);
        break;
    }
    case Kind::Sliders:
        for (const qreal y : {6.0, 12.0, 18.0})
            p.drawLine(QPointF(4, y), QPointF(20, y));
        p.save();
        p.setBrush(color);
        p.drawEllipse(QPointF(15, 6), 2.1, 2.1);
        p.drawEllipse(QPointF(8, 12), 2.1, 2.1);
        p.drawEllipse(QPointF(13, 18), 2.1, 2.1);
        p.restore();
        break;
    case Kind::Person:
        p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
        p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
        break;
    case Kind::Help: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath mark;
        mark.moveTo(9.4, 9.6);
        mark.cubicTo(9.4, 7.8, 10.6, 6.9, 12, 6.9);
        mark.cubicTo(13.6, 6.9, 14.7, 7.9, 14.7, 9.4);
        mark.cubicTo(14.7, 11.4, 12, 11.6, 12, 13.8);
        p.drawPath(mark);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
        p.restore();
        break;
    }
    }
}

} // namespace

QPixmap PAppIcons::pixmap(Kind kind, int size, const QColor &color, qreal ratio)
{
    const int device = qMax(1, qRound(size * ratio));
    QPixmap pixmap(device, device);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    draw(painter, kind, color);
    return pixmap;
}

QIcon PAppIcons::icon(Kind kind, int size, const QColor &color, qreal ratio)
{
    return QIcon(pixmap(kind, size, color, ratio));
}
