/*
 * Draws each icon kind as vector strokes on a 24-unit square and turns the drawing into pixmaps
 * and icons. pixmap makes a transparent pixmap for the requested logical size and pixel ratio,
 * scales the painter so the 24-unit coordinates fill it, and hands the painter to draw. icon calls
 * pixmap twice, once for the normal image and once for a faded disabled one. Each case in draw
 * starts from the same round-capped 1.8-unit pen with no brush, and some then switch to filled
 * dots after stroking.
 */
#include "app/features/authentication/ui/auth_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The closed envelope is a rounded 18 by 13 body with a V flap whose point sits at x 12, the
// centre of the grid.
void strokeEnvelope(QPainter &p)
{
    p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
    QPainterPath flap;
    flap.moveTo(3.8, 7);
    flap.lineTo(12, 12.8);
    flap.lineTo(20.2, 7);
    p.drawPath(flap);
}

void draw(QPainter &p, PAuthIcon::Kind kind, const QColor &color)
{
    using Kind = PAuthIcon::Kind;
    // One pen serves every stroke. Round caps and joins keep line ends and corners soft at any
    // size, since the painter is already scaled when draw runs.
    const QPen line(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case Kind::Email:
        strokeEnvelope(p);
        break;
    // The body path leaves out the top-right corner: it starts at x 15 on the top edge and ends at
    // y 11.5 on the right edge, so the filled dot at (19, 6) sits in the gap. The flap stops at x
    // 15.2 for the same reason.
    case Kind::UnreadEmail: {
        QPainterPath body;
        body.moveTo(15, 5.5);
        body.lineTo(5, 5.5);
        body.arcTo(QRectF(3, 5.5, 4, 4), 90, 90);
        body.lineTo(3, 16.5);
        body.arcTo(QRectF(3, 14.5, 4, 4), 180, 90);
        body.lineTo(19, 18.5);
        body.arcTo(QRectF(17, 14.5, 4, 4), 270, 90);
        body.lineTo(21, 11.5);
        p.drawPath(body);
        QPainterPath flap;
        flap.moveTo(3.8, 7);
        flap.lineTo(12, 12.8);
        flap.lineTo(15.2, 10.5);
        p.drawPath(flap);
        // Dots are filled rather than stroked, so the pen is dropped and the brush takes the
        // colour. Lock and Error do the same.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(19, 6), 3, 3);
        break;
    }
    case Kind::Lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // Qt arc angles are in sixteenths of a degree, so 0 to 180 * 16 draws the upper half of
        // the ellipse as the shackle. The two lines carry its ends down to the body's top at y
        // 10.5.
        p.drawArc(QRectF(8, 4, 8, 9), 0, 180 * 16);
        p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 15.5), 1.5, 1.5);
        break;
    case Kind::Person:
        p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
        // The shoulders are the upper half of a 15 by 12 ellipse starting at y 14. Its lower half
        // would run past y 24 and out of the square.
        p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
        break;
    case Kind::Visibility:
    // Both eye kinds share the almond outline, built from two quadratic curves, and the pupil.
    // Only VisibilityOff adds the corner-to-corner slash.
    case Kind::VisibilityOff: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        eye.quadTo(12, 1.5, 21.5, 12);
        eye.quadTo(12, 22.5, 2.5, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (kind == Kind::VisibilityOff)
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case Kind::Back:
        p.drawLine(QPointF(19, 12), QPointF(5.5, 12));
        p.drawLine(QPointF(11, 6), QPointF(5, 12));
        p.drawLine(QPointF(11, 18), QPointF(5, 12));
        break;
    case Kind::Check: {
        QPainterPath mark;
        mark.moveTo(5, 12.5);
        mark.lineTo(9.5, 17);
        mark.lineTo(19, 7.5);
        // Only the plain check mark uses the heavier 2.4 pen, which replaces the shared one.
        p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(mark);
        break;
    }
    case Kind::CheckCircle: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath mark;
        mark.moveTo(8, 12.3);
        mark.lineTo(10.8, 15);
        mark.lineTo(16.2, 9.4);
        p.drawPath(mark);
        break;
    }
    case Kind::Refresh: {
        // A 300-degree sweep starting at 60, counter-clockwise in Qt, leaves the gap between 0 and
        // 60 degrees at the upper right. The arrow head near (15.5, 6) sits on the arc end there.
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
        QPainterPath head;
        head.moveTo(15.2, 3.2);
        head.lineTo(15.7, 6.9);
        head.lineTo(12, 7.6);
        p.drawPath(head);
        break;
    }
    case Kind::Error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 16.5), 1.2, 1.2);
        break;
    case Kind::Warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21.5, 20);
        triangle.lineTo(2.5, 20);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 17), 1.1, 1.1);
        break;
    }
    }
}

} // namespace

QPixmap PAuthIcon::pixmap(Kind kind, int size, const QColor &color, qreal ratio)
{
    // A ratio of zero or below falls back to 1, so the pixmap never gets a zero or negative size.
    const qreal r = ratio > 0 ? ratio : 1.0;
    // The backing store is size times ratio. For example, size 24 at ratio 2 gives 48 by 48
    // pixels, which still lays out as 24 logical pixels once the device pixel ratio is set.
    QPixmap result(QSize(size, size) * r);
    result.setDevicePixelRatio(r);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid onto the size. At size 20 the factor is 20/24, so the centre 12 lands
    // at 10; the painter applies the device ratio on its own.
    painter.scale(size / 24.0, size / 24.0);
    draw(painter, kind, color);
    return result;
}

QIcon PAuthIcon::icon(Kind kind, int size, const QColor &color, qreal ratio)
{
    QIcon result;
    result.addPixmap(pixmap(kind, size, color, ratio), QIcon::Normal);
    QColor disabled = color;
    // The disabled copy is the same drawing at 38 % opacity, and QIcon picks it for the Disabled
    // mode.
    disabled.setAlphaF(0.38f);
    result.addPixmap(pixmap(kind, size, disabled, ratio), QIcon::Disabled);
    return result;
}
