/*
 * Draws every application icon as vector paths on a 24-by-24 grid. paint saves the painter, scales
 * the grid onto the target rectangle and calls draw. draw sets a round-capped 1.8-unit pen and no
 * brush, then picks the shape for the kind. Cases may replace the pen or brush freely, because
 * paint restores the painter afterwards. pixmap renders through paint into a transparent pixmap
 * that is aware of the device pixel ratio, and icon builds a normal and a faded disabled pixmap
 * from it.
 */
#include "app/ui/design/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace {

// Fills a disc with no outline. save and restore keep the caller's pen and brush, so outlined
// drawing continues afterwards.
void dot(QPainter &p, const QColor &color, QPointF centre, qreal radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

void drawStar(QPainter &p, QPointF centre, qreal radius, const QColor &color)
{
    // A four-pointed star with concave sides.
    QPainterPath star;
    // Runs from the top point clockwise through the right, bottom and left points. Every curve
    // uses the centre as its control point, and the fill uses the caller's pen, which Sparkles
    // clears.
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

// Uses the caller's pen and brush, and is centred on grid point (12,12).
void drawGear(QPainter &p)
{
    constexpr int teeth = 8;
    constexpr qreal outer = 9.5;
    constexpr qreal inner = 7.2;
    QPainterPath gear;
    for (int i = 0; i < teeth * 2; ++i) {
        // Each tooth is a flat top between two sloped flanks.
        const qreal r = (i % 2 == 0) ? outer : inner;
        // Segment i spans i plus or minus 0.28 steps of 22.5 degrees. For example, i=0 covers -6.3
        // to 6.3 degrees at radius 9.5, and i=1 covers 16.2 to 28.8 degrees at 7.2. The line
        // between them forms a flank.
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
    // Closing adds the last flank, from segment 15 back to segment 0.
    gear.closeSubpath();
    p.drawPath(gear);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

// Every offset is multiplied by scale. The hook uses the caller's pen and the dot uses the given
// colour.
void drawQuestionMark(QPainter &p, const QColor &color, QPointF centre, qreal scale)
{
    QPainterPath hook;
    const qreal x = centre.x();
    const qreal y = centre.y();
    hook.moveTo(x - 2.6 * scale, y - 2.2 * scale);
    hook.cubicTo(x - 2.6 * scale, y - 5.4 * scale, x + 2.8 * scale, y - 5.6 * scale, x + 2.7 * scale, y - 2.2 * scale);
    hook.cubicTo(x + 2.6 * scale, y - 0.2 * scale, x, y + 0.2 * scale, x, y + 1.8 * scale);
    p.drawPath(hook);
    // At scale 0.75 the dot sits 3.3 units below centre, with radius 0.825.
    dot(p, color, QPointF(x, y + 4.4 * scale), 1.1 * scale);
}

void draw(QPainter &p, PAppIcons::Kind kind, const QColor &color)
{
    using Kind = PAppIcons::Kind;
    // The default stroke for all kinds. A case that needs a heavier or thinner line replaces it,
    // and paint's restore undoes that.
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
        // The tail is a separate open path, so it gets no closing edge where it overlaps the
        // bubble's lower edge.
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
        // Fills the inner squares of the three frames and the five loose cells without an outline.
        // restore brings back the outline pen.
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
        // The stars are fill-only: clearing the pen stops an outline from thickening their points.
        p.setPen(Qt::NoPen);
        drawStar(p, QPointF(10, 13), 8, color);
        drawStar(p, QPointF(18.5, 5.5), 3.5, color);
        break;
    case Kind::Settings:
        drawGear(p);
        break;
    case Kind::Back:
        // The shaft ends at x 5.5 and the barbs meet at x 5, so the round caps cover the joint.
        p.drawLine(QPointF(19, 12), QPointF(5.5, 12));
        p.drawLine(QPointF(11, 6), QPointF(5, 12));
        p.drawLine(QPointF(11, 18), QPointF(5, 12));
        break;
    case Kind::ChevronRight:
        p.drawLine(QPointF(9.5, 6), QPointF(15.5, 12));
        p.drawLine(QPointF(15.5, 12), QPointF(9.5, 18));
        break;
    case Kind::Unfold:
        p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(8, 9.5), QPointF(12, 5.5), QPointF(16, 9.5)}));
        p.drawPolyline(QPolygonF({QPointF(8, 14.5), QPointF(12, 18.5), QPointF(16, 14.5)}));
        break;
    case Kind::Add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Kind::AddCircle:
        p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawEllipse(QPointF(12, 12), 9.0, 9.0);
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case Kind::Edit: {
        QPainterPath pencil;
        // A closed outline from the tip at (4,20) up the shaft and back. The extra line across it
        // marks the band near the top.
        pencil.moveTo(4, 20);
        pencil.lineTo(4.8, 16.2);
        pencil.lineTo(15.5, 5.5);
        pencil.lineTo(18.5, 8.5);
        pencil.lineTo(7.8, 19.2);
        pencil.closeSubpath();
        p.drawPath(pencil);
        p.drawLine(QPointF(13.5, 7.5), QPointF(16.5, 10.5));
        break;
    }
    case Kind::Delete: {
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        QPainterPath lid;
        lid.moveTo(9, 6.5);
        lid.lineTo(9.5, 4);
        lid.lineTo(14.5, 4);
        lid.lineTo(15, 6.5);
        p.drawPath(lid);
        QPainterPath can;
        can.moveTo(6, 6.5);
        can.lineTo(7, 20);
        can.lineTo(17, 20);
        can.lineTo(18, 6.5);
        p.drawPath(can);
        p.drawLine(QPointF(10, 10), QPointF(10, 16.5));
        p.drawLine(QPointF(14, 10), QPointF(14, 16.5));
        break;
    }
    case Kind::Check: {
        QPainterPath mark;
        mark.moveTo(5, 12.5);
        mark.lineTo(9.5, 17);
        mark.lineTo(19, 7.5);
        p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(mark);
        break;
    }
    case Kind::Refresh: {
        // Qt arc angles are in sixteenths of a degree. The arc starts at 60 degrees and sweeps
        // 300, leaving a gap at the upper right where the arrowhead sits.
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
        QPainterPath head;
        head.moveTo(15.2, 3.2);
        head.lineTo(15.7, 6.9);
        head.lineTo(12, 7.6);
        p.drawPath(head);
        break;
    }
    case Kind::Update:
        p.drawArc(QRectF(3, 3, 18, 18), 0, 360 * 16);
        p.drawLine(QPointF(12, 7), QPointF(12, 15));
        p.drawLine(QPointF(8.5, 11.5), QPointF(12, 15));
        p.drawLine(QPointF(15.5, 11.5), QPointF(12, 15));
        p.drawLine(QPointF(8, 17.5), QPointF(16, 17.5));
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
    case Kind::Visibility:
    // Both kinds share the outline and the pupil; only VisibilityOff adds the diagonal stroke.
    case Kind::VisibilityOff: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        // Two quadratic curves with controls 10.5 units above and below the centre line form the
        // almond shape.
        eye.quadTo(12, 1.5, 21.5, 12);
        eye.quadTo(12, 22.5, 2.5, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (kind == Kind::VisibilityOff)
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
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
        // A closed body whose flared rim runs from (5,17) to (19,17). The clapper is the lower
        // half of a small ellipse, an arc from 180 degrees sweeping 180.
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
        // The knobs are filled and also outlined by the current pen; restore clears the brush
        // again.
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
        // Only the upper half of the 4.5-to-19.5 by 14-to-26 ellipse is drawn, so the shoulders
        // span y 14 to 20.
        p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
        break;
    case Kind::Email: {
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.8, 7);
        flap.lineTo(12, 12.8);
        flap.lineTo(20.2, 7);
        p.drawPath(flap);
        break;
    }
    case Kind::UnreadEmail: {
        // The envelope is left open at the upper right to make room for the dot at (19,6). arcTo
        // rounds three corners with radius 2, and the flap stops at (15.2,10.5), short of the dot.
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
        dot(p, color, QPointF(19, 6), 3);
        break;
    }
    case Kind::Lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // The shackle is the top half of an 8-by-9 ellipse. Two short verticals join its ends, at
        // y 8.5, to the body's top edge at y 10.5.
        p.drawArc(QRectF(8, 4, 8, 9), 0, 180 * 16);
        p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
        dot(p, color, QPointF(12, 15.5), 1.5);
        break;
    case Kind::Browser:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
        break;
    case Kind::Clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
        break;
    case Kind::Star: {
        QPolygonF star;
        // Ten vertices alternate between radius 9.5 and 4.2, starting straight up and stepping 36
        // degrees. The centre at y 12.6 puts the top point at y 3.1 and the two lower points near
        // y 20.3.
        for (int i = 0; i < 10; ++i) {
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            const qreal radius = i % 2 == 0 ? 9.5 : 4.2;
            star << QPointF(12 + radius * std::cos(angle), 12.6 + radius * std::sin(angle));
        }
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolygon(star);
        break;
    }
    case Kind::TrendingUp:
        p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(9, 11), QPointF(13, 15), QPointF(21, 7)}));
        p.drawPolyline(QPolygonF({QPointF(15, 7), QPointF(21, 7), QPointF(21, 13)}));
        break;
    case Kind::Computer:
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
        p.drawLine(QPointF(12, 16), QPointF(12, 20));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        break;
    case Kind::Sun:
        p.drawEllipse(QPointF(12, 12), 4, 4);
        // Eight rays, one every 45 degrees, each running from 6.8 to 9 units out. This leaves a
        // 2.8-unit gap outside the radius-4 disc.
        for (int i = 0; i < 8; ++i) {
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
        // The crescent is a circle minus an offset circle, so only what remains is stroked.
        p.drawPath(outer.subtracted(cut));
        break;
    }
    case Kind::PrivacyShield: {
        QPainterPath shield;
        shield.moveTo(12, 3);
        shield.lineTo(19.5, 6);
        shield.lineTo(19.5, 11);
        shield.cubicTo(19.5, 15.5, 16.5, 19.2, 12, 21);
        shield.cubicTo(7.5, 19.2, 4.5, 15.5, 4.5, 11);
        shield.lineTo(4.5, 6);
        shield.closeSubpath();
        p.drawPath(shield);
        dot(p, color, QPointF(12, 10.5), 1.7);
        p.drawLine(QPointF(12, 11.5), QPointF(12, 15));
        break;
    }
    case Kind::Document: {
        QPainterPath sheet;
        // The outline cuts the top right corner diagonally from (14,3) to (18,7); the polyline
        // adds the fold's inner edges.
        sheet.moveTo(14, 3);
        sheet.lineTo(6, 3);
        sheet.lineTo(6, 21);
        sheet.lineTo(18, 21);
        sheet.lineTo(18, 7);
        sheet.closeSubpath();
        p.drawPath(sheet);
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 7), QPointF(18, 7)}));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
        p.drawLine(QPointF(9, 16), QPointF(15, 16));
        break;
    }
    case Kind::ContactCard:
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
        p.drawEllipse(QPointF(8.5, 10.5), 2, 2);
        p.drawArc(QRectF(5, 13.5, 7, 5), 0, 180 * 16);
        p.drawLine(QPointF(14, 10), QPointF(18.5, 10));
        p.drawLine(QPointF(14, 14), QPointF(18.5, 14));
        break;
    case Kind::Quiz: {
        p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        QPainterPath under;
        under.moveTo(3, 7);
        under.lineTo(3, 21);
        under.lineTo(17, 21);
        p.drawPath(under);
        // A thinner pen keeps the scaled-down question mark lighter than the card outlines.
        p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawQuestionMark(p, color, QPointF(14, 10), 0.75);
        break;
    }
    case Kind::SupportAgent: {
        // Head, a headband arc, two ear cups, and a boom curving from the right cup to a dot near
        // the mouth.
        p.drawEllipse(QPointF(12, 12), 4.5, 5);
        p.drawArc(QRectF(4.5, 3.5, 15, 15), 0, 180 * 16);
        p.drawRoundedRect(QRectF(3.5, 10, 2.5, 5), 1, 1);
        p.drawRoundedRect(QRectF(18, 10, 2.5, 5), 1, 1);
        QPainterPath mic;
        mic.moveTo(19.2, 15);
        mic.cubicTo(19.2, 18.5, 17, 19.5, 13.5, 19.5);
        p.drawPath(mic);
        dot(p, color, QPointF(12.5, 19.5), 1.1);
        break;
    }
    case Kind::Help: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath mark;
        mark.moveTo(9.4, 9.6);
        mark.cubicTo(9.4, 7.8, 10.6, 6.9, 12, 6.9);
        mark.cubicTo(13.6, 6.9, 14.7, 7.9, 14.7, 9.4);
        mark.cubicTo(14.7, 11.4, 12, 11.6, 12, 13.8);
        p.drawPath(mark);
        dot(p, color, QPointF(12, 17), 1.2);
        break;
    }
    case Kind::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        // Info puts its dot above the stem; Error uses the same layout with the dot below.
        dot(p, color, QPointF(12, 7.8), 1.2);
        break;
    case Kind::CheckCircle: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath mark;
        mark.moveTo(8, 12.3);
        mark.lineTo(10.8, 15);
        mark.lineTo(16.2, 9.4);
        p.drawPath(mark);
        break;
    }
    case Kind::CheckCircleFilled: {
        // The mark is cut out of the disc, so whatever lies under the icon shows through it.
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath mark;
        mark.moveTo(7.5, 12.5);
        mark.lineTo(10.5, 15.5);
        mark.lineTo(16.5, 9);
        QPainterPathStroker stroker(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Stroking the tick with a 2-unit pen turns the line into an area. Subtracting that area
        // leaves a tick-shaped hole in the filled disc.
        p.drawPath(disc.subtracted(stroker.createStroke(mark)));
        break;
    }
    case Kind::Circle:
        p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawEllipse(QPointF(12, 12), 9.0, 9.0);
        break;
    case Kind::Error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        dot(p, color, QPointF(12, 16.5), 1.2);
        break;
    case Kind::Warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21.5, 20);
        triangle.lineTo(2.5, 20);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        dot(p, color, QPointF(12, 17), 1.1);
        break;
    }
    }
}

} // namespace

// Maps the 24-unit grid onto target separately on each axis. A 48-by-36 target scales x by 2 and y
// by 1.5, so a non-square target stretches the icon. The surrounding save and restore leave the
// caller's painter unchanged.
void PAppIcons::paint(QPainter &painter, Kind kind, const QRectF &target, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    painter.scale(target.width() / 24.0, target.height() / 24.0);
    draw(painter, kind, color);
    painter.restore();
}

QPixmap PAppIcons::pixmap(Kind kind, int size, const QColor &color, qreal ratio)
{
    // A zero or negative ratio falls back to 1.
    const qreal r = ratio > 0 ? ratio : 1.0;
    // The backing store is size times ratio device pixels, and at least 1. For example, size 16 at
    // ratio 1.5 gives 24 device pixels that count as 16 logical ones.
    const int device = qMax(1, qRound(size * r));
    QPixmap result(device, device);
    result.setDevicePixelRatio(r);
    // Starts transparent, so only the strokes and fills show.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, kind, QRectF(0, 0, size, size), color);
    return result;
}

QIcon PAppIcons::icon(Kind kind, int size, const QColor &color, qreal ratio)
{
    QIcon result;
    result.addPixmap(pixmap(kind, size, color, ratio), QIcon::Normal);
    QColor disabled = color;
    // The disabled state uses the same colour with its alpha replaced by 0.38, whatever alpha the
    // colour had.
    disabled.setAlphaF(0.38f);
    result.addPixmap(pixmap(kind, size, disabled, ratio), QIcon::Disabled);
    return result;
}
