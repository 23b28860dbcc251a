/*
 * Paints the settings page line icons. Kinds that the application icon set already has are handed
 * on to PAppIcons with the same arguments. The other kinds are drawn with QPainter into a
 * transparent square pixmap whose painter is scaled from a 24-unit grid. The strokes use the given
 * colour with round caps and joins. icon() builds a QIcon from two such pixmaps: one in the colour
 * and a disabled one at 38 % alpha. dot() and questionMark() are helpers that draw() calls for the
 * filled dots and the quiz mark.
 */
#include "app/features/settings/ui/pages/settings_page_icon.h"

#include "app/ui/design/app_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace {

// Draws a filled disc with no outline; save/restore puts the caller's pen and brush back, so later
// strokes still use the outline pen.
void dot(QPainter &p, const QColor &color, QPointF centre, qreal radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

// Traces the hook as two cubic curves, from the upper left over the top to a stem ending at
// y+1.8·scale, then draws a dot at y+4.4·scale. At scale 0.75 around (14, 10), the hook starts at
// (12.05, 8.35), the stem ends at (14, 11.35) and the dot sits at (14, 13.3) with radius 0.825.
void questionMark(QPainter &p, const QColor &color, QPointF centre, qreal scale)
{
    QPainterPath hook;
    const qreal x = centre.x();
    const qreal y = centre.y();
    hook.moveTo(x - 2.6 * scale, y - 2.2 * scale);
    hook.cubicTo(x - 2.6 * scale, y - 5.4 * scale, x + 2.8 * scale, y - 5.6 * scale, x + 2.7 * scale, y - 2.2 * scale);
    hook.cubicTo(x + 2.6 * scale, y - 0.2 * scale, x, y + 0.2 * scale, x, y + 1.8 * scale);
    p.drawPath(hook);
    dot(p, color, QPointF(x, y + 4.4 * scale), 1.1 * scale);
}

// Coordinates are grid units, and the pen width is in grid units too because the painter is
// already scaled; at size 48 the 1.8-unit stroke is 3.6 logical pixels wide.
void draw(QPainter &p, PSettingsPageIcon::Kind kind, const QColor &color)
{
    using Kind = PSettingsPageIcon::Kind;
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case Kind::Edit: {
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(4.8, 16.2);
        pencil.lineTo(15.5, 5.5);
        pencil.lineTo(18.5, 8.5);
        pencil.lineTo(7.8, 19.2);
        // closeSubpath joins back to (4, 20), closing the pencil outline at its tip.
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
    case Kind::Add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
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
        // Arc angles are in sixteenths of a degree; 0 to 180·16 draws the upper half of the
        // ellipse, used for the shoulders.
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
        p.save();
        // The question mark takes a thinner 1.5-unit pen, and restore brings back the 1.8 pen
        // afterwards.
        p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        questionMark(p, color, QPointF(14, 10), 0.75);
        p.restore();
        break;
    }
    case Kind::SupportAgent: {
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
    case Kind::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        dot(p, color, QPointF(12, 7.8), 1.2);
        break;
    // These kinds never reach draw() through pixmap(), because sharedKind maps each of them first.
    // They are listed so the switch still names every enumerator.
    case Kind::Storefront:
    case Kind::Bell:
    case Kind::Sliders:
    case Kind::Person:
    case Kind::Help:
    case Kind::ChevronRight:
    case Kind::Back:
        // Drawn by the application's icon set.
        break;
    case Kind::Update:
        // A sweep of 360·16 sixteenths draws the whole circle.
        p.drawArc(QRectF(3, 3, 18, 18), 0, 360 * 16);
        p.drawLine(QPointF(12, 7), QPointF(12, 15));
        p.drawLine(QPointF(8.5, 11.5), QPointF(12, 15));
        p.drawLine(QPointF(15.5, 11.5), QPointF(12, 15));
        p.drawLine(QPointF(8, 17.5), QPointF(16, 17.5));
        break;
    }
}

// The kinds the application's icon set draws already.
std::optional<PAppIcons::Kind> sharedKind(PSettingsPageIcon::Kind kind)
{
    using Kind = PSettingsPageIcon::Kind;
    // Each of the seven shared kinds maps to the PAppIcons kind of the same name; every other kind
    // gives nullopt and is drawn here.
    switch (kind) {
    case Kind::Storefront:
        return PAppIcons::Kind::Storefront;
    case Kind::Bell:
        return PAppIcons::Kind::Bell;
    case Kind::Sliders:
        return PAppIcons::Kind::Sliders;
    case Kind::Person:
        return PAppIcons::Kind::Person;
    case Kind::Help:
        return PAppIcons::Kind::Help;
    case Kind::ChevronRight:
        return PAppIcons::Kind::ChevronRight;
    case Kind::Back:
        return PAppIcons::Kind::Back;
    default:
        return std::nullopt;
    }
}

} // namespace

QPixmap PSettingsPageIcon::pixmap(Kind kind, int size, const QColor &color, qreal ratio)
{
    if (const std::optional<PAppIcons::Kind> shared = sharedKind(kind))
        return PAppIcons::pixmap(*shared, size, color, ratio);
    // A ratio of zero or below is treated as 1.
    const qreal r = ratio > 0 ? ratio : 1.0;
    // The buffer has physical pixels: size 24 at ratio 2 gives 48×48, and setting the device pixel
    // ratio makes it report 24 logical pixels.
    QPixmap result(QSize(size, size) * r);
    result.setDevicePixelRatio(r);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter already applies the pixmap's device pixel ratio, so this scale only maps the
    // 24-unit grid to `size` logical pixels; at size 18 and ratio 2, one unit is 0.75 logical and
    // 1.5 physical pixels.
    painter.scale(size / 24.0, size / 24.0);
    draw(painter, kind, color);
    return result;
}

QIcon PSettingsPageIcon::icon(Kind kind, int size, const QColor &color, qreal ratio)
{
    QIcon result;
    result.addPixmap(pixmap(kind, size, color, ratio), QIcon::Normal);
    QColor disabled = color;
    // setAlphaF replaces any alpha the colour already had rather than scaling it, so the disabled
    // state is always 38 % opaque.
    disabled.setAlphaF(0.38f);
    result.addPixmap(pixmap(kind, size, disabled, ratio), QIcon::Disabled);
    return result;
}
