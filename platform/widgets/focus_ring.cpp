/*
 * Draws the keyboard focus ring in two ways: onto a caller's painter with paint or paintPart, or
 * as a widget of its own laid over a control. Both ways share ringPen and middleOf. The pen is the
 * given colour, or else the control's palette highlight, always made opaque. The path runs half a
 * pen width inside the outer rectangle, so the stroke's outer edge lands on that rectangle. The
 * widget sits beside the control under the same parent, copies its geometry and visibility through
 * an event filter, and deletes itself later once the control is destroyed.
 */
#include "platform/widgets/focus_ring.h"

#include "platform/qr/qr_scan_warnings.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QPen ringPen(const QWidget *control, const QColor &color)
{
    // With neither a valid colour nor a control, the highlight of a default QPalette is used.
    QColor ring = color.isValid() ? color : (control ? control->palette() : QPalette()).color(QPalette::Highlight);
    // The alpha is forced to 255, so a translucent highlight or given colour still paints at full
    // strength.
    ring.setAlpha(255);
    return QPen(ring, PFocusRing::ringWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

// The rounded rectangle the middle of the pen runs along: half the pen's width inside `outer`.
QPainterPath middleOf(const QRectF &outer, qreal radius)
{
    const qreal inset = PFocusRing::ringWidth / 2.0;
    const QRectF middle = outer.adjusted(inset, inset, -inset, -inset);
    // The corner shrinks by the inset so the stroke's outer edge keeps `radius`, bounded by 0 and
    // half the shorter side; e.g. outer 40x20, radius 10 gives middle 38x18 and corner 9.
    const qreal corner = qBound<qreal>(0.0, radius - inset, qMin(middle.width(), middle.height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(middle, corner, corner);
    return path;
}

} // namespace

void PFocusRing::paint(QPainter &painter, const QWidget *control, const QRectF &outer, qreal radius, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(ringPen(control, color));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(middleOf(outer, radius));
    painter.restore();
}

void PFocusRing::paintPart(QPainter &painter, const QWidget *control, const QRectF &outer, qreal radius, const QRectF &part,
                           const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(ringPen(control, color));
    painter.setBrush(Qt::NoBrush);
    // The stroke follows the outline of the area inside both paths: the outer's rounded ends where
    // the part reaches them, and the part's straight sides elsewhere.
    painter.drawPath(middleOf(outer, radius).intersected(middleOf(part, 0.0)));
    painter.restore();
}

QColor PFocusRing::colorOver(const QWidget *control, const QColor &surface, const QColor &text, const QColor &color)
{
    const QColor ring = color.isValid() ? color : (control ? control->palette() : QPalette()).color(QPalette::Highlight);
    // The text colour is used only when the ring falls below 3:1 against the surface and a valid
    // text colour exists to fall back on.
    return PQrContrast::contrastRatio(ring, surface) >= 3.0 || !text.isValid() ? ring : text;
}

// Parented to the control's parent, so the control's geometry is already in this widget's
// coordinates.
PFocusRing::PFocusRing(QWidget *control)
    : QWidget(control->parentWidget())
    , m_control(control)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    // Until the deferred delete runs, m_control is already null, so follow() returns early.
    connect(control, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void PFocusRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void PFocusRing::follow()
{
    if (!m_control)
        return;
    setGeometry(m_control->geometry());
    setVisible(m_control->isVisible() && m_control->hasFocus());
    // Raised on every follow so it stays above the control even after siblings are restacked.
    raise();
}

bool PFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PFocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF outer(rect());
    // Half the shorter side: the ring is a stadium, or a circle on a square control.
    paint(painter, this, outer, qMin(outer.width(), outer.height()) / 2.0, m_color);
}
