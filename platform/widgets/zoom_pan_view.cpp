/*
 * Shows content painted by a caller-supplied function through one QTransform, which the wheel,
 * pinch gestures and left-button drags change. Every change goes through applyTransform. There,
 * bounded first shifts the candidate so the content stays within the overscroll margin, and only a
 * transform that differs from the stored one is kept, repainted and announced with
 * transformChanged. zoomBy scales around a view-coordinate anchor by the ratio that reaches the
 * clamped target scale, panBy appends a view-space translation, and setScale replaces the whole
 * transform. paintEvent sets the stored transform and passes the view size, so content laid out at
 * view size appears zoomed and panned.
 */
#include "platform/widgets/zoom_pan_view.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

PZoomPanView::PZoomPanView(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
    // Without grabbing the pinch gesture, QGestureEvents for it would not reach event() below.
    grabGesture(Qt::PinchGesture);
    // Touch-screen pinches are recognized from touch events, which the widget receives only with
    // this attribute.
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void PZoomPanView::setContentPainter(Painter painter)
{
    m_painter = std::move(painter);
    // Repaints at once so the new painter is used even when the transform is unchanged.
    update();
}

void PZoomPanView::setScaleLimits(double minimum, double maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum is raised to it, so (2, 1) gives limits of 2 to 2. The current
    // transform is not re-clamped until the next zoom or setScale.
    m_maximum = std::max(minimum, maximum);
}

double PZoomPanView::scale() const
{
    // (m11, m12) is where the unit x vector lands, so x is the squared x-axis scale. For a pure
    // scale of 2 it is 4 and the result is 2.
    const double x = m_transform.m11() * m_transform.m11() + m_transform.m12() * m_transform.m12();
    const double y = m_transform.m21() * m_transform.m21() + m_transform.m22() * m_transform.m22();
    // The 1e-12 floor keeps the result at 1e-6 or more, so zoomBy never divides by zero.
    return std::sqrt(std::max({x, y, 1e-12}));
}

void PZoomPanView::setScale(double scale)
{
    // A NaN or infinite request becomes 1.0 before clamping. With the default limits, setScale(10)
    // gives 6.
    const double clamped = std::clamp(std::isfinite(scale) ? scale : 1.0, m_minimum, m_maximum);
    // bounded may still add a translation afterwards, for example when a small scale leaves the
    // right edge inside the margin.
    applyTransform(QTransform::fromScale(clamped, clamped));
}

void PZoomPanView::zoomBy(double factor, const QPointF &anchor)
{
    // Zero, negative or non-finite factors are ignored, which also drops native zoom values of -1
    // or less.
    if (!std::isfinite(factor) || factor <= 0)
        return;
    const double current = scale();
    const double target = std::clamp(current * factor, m_minimum, m_maximum);
    // The ratio is applied, not the raw factor, so the clamp holds. At scale 4 with factor 2 and
    // maximum 6, the target is 6 and the applied ratio is 1.5.
    const double applied = target / current;
    QTransform next = m_transform;
    // QTransform multiplies in the order the steps apply: map to the view, move the anchor to the
    // origin, scale, then move back. The content under the anchor therefore stays put.
    next *= QTransform::fromTranslate(-anchor.x(), -anchor.y());
    next *= QTransform::fromScale(applied, applied);
    next *= QTransform::fromTranslate(anchor.x(), anchor.y());
    applyTransform(next);
}

void PZoomPanView::panBy(const QPointF &delta)
{
    // The translation is appended, so delta is in view pixels whatever the current scale.
    applyTransform(m_transform * QTransform::fromTranslate(delta.x(), delta.y()));
}

QTransform PZoomPanView::bounded(QTransform transform) const
{
    // The content (the view's rectangle, transformed) may leave each edge by `overscroll` at most.
    const QRectF content = transform.mapRect(QRectF(QPointF(0, 0), QSizeF(size())));
    double dx = 0;
    double dy = 0;
    const double w = width();
    const double h = height();
    // Example with width 800 and overscroll 240: a left edge at 300 gives dx = -60, or else a
    // right edge at 500 gives dx = 60. The left rule is checked first, so content narrower than
    // the width minus twice the overscroll is pinned by its left (and likewise top) edge.
    if (content.left() > m_overscroll)
        dx = m_overscroll - content.left();
    else if (content.right() < w - m_overscroll)
        dx = (w - m_overscroll) - content.right();
    if (content.top() > m_overscroll)
        dy = m_overscroll - content.top();
    else if (content.bottom() < h - m_overscroll)
        dy = (h - m_overscroll) - content.bottom();
    if (dx != 0 || dy != 0)
        transform *= QTransform::fromTranslate(dx, dy);
    return transform;
}

void PZoomPanView::applyTransform(QTransform transform)
{
    transform = bounded(transform);
    // Skipping identical transforms avoids repaints and signals, for example when a zoom at the
    // maximum scale yields a ratio of 1.
    if (transform == m_transform)
        return;
    m_transform = transform;
    update();
    emit transformChanged(m_transform);
}

void PZoomPanView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The clip is set before the transform, so it stays the widget rectangle in device pixels.
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setTransform(m_transform);
    // Without a content painter nothing is drawn here.
    if (m_painter)
        m_painter(painter, QSizeF(size()));
}

void PZoomPanView::wheelEvent(QWheelEvent *event)
{
    // A scroll of d pixels (downwards positive) zooms by e^(-d/600); a wheel notch counts as 100 px.
    // A trackpad's two-finger scroll zooms here as the mouse wheel does.
    const QPoint pixels = event->pixelDelta();
    // Example: one notch up gives an angleDelta of 120, so d = -100 and the factor e^(1/6) ≈ 1.18
    // zooms in. pixelDelta, as trackpads report it, is used when present: a y of 30 zooms by
    // e^(0.05) ≈ 1.05.
    const double d = !pixels.isNull() ? -double(pixels.y()) : -double(event->angleDelta().y()) / 120.0 * 100.0;
    zoomBy(std::exp(-d / 600.0), event->position());
    event->accept();
}

void PZoomPanView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_lastPos = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PZoomPanView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    const QPointF delta = event->position() - m_lastPos;
    // The last position is updated even when bounded absorbs part of the move, so dragging past
    // the limit builds up no distance that would have to be unwound.
    m_lastPos = event->position();
    panBy(delta);
    event->accept();
}

void PZoomPanView::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left-button release that ends a drag is consumed, and the cursor returns to the
    // open hand.
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool PZoomPanView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
            // Accepting the pinch, even on updates without a scale change, keeps it from
            // propagating to parent widgets.
            gestures->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The native zoom value is a change, hence 1 + value: 0.1 zooms in by 10%, and -1 or
            // below is rejected by zoomBy.
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}
