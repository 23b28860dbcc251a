/*
 * Implements a button that paints itself: an optional background in a rounded shape, a hover or
 * press tint and a focus ring, both in the overlay colour. Its size comes from its layout. The
 * setters repaint, and enter and leave events track hover for the tint.
 */
#include "app/features/restaurant/ui/restaurant_tap_area.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

PRestaurantTapArea::PRestaurantTapArea(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Buttons keep their preferred width by default; this one shrinks with what it holds.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void PRestaurantTapArea::setBackground(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    update();
}

void PRestaurantTapArea::setCornerRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

qreal PRestaurantTapArea::effectiveCornerRadius() const
{
    const qreal half = std::min(width(), height()) / 2.0;
    // A negative radius means fully rounded, half the shorter side; other radii are capped at that
    // half. For a 200 × 40 area, 16 stays 16 and 30 becomes 20.
    return m_radius < 0 ? half : std::min(m_radius, half);
}

void PRestaurantTapArea::setOverlayColor(const QColor &color)
{
    m_overlay = color;
    update();
}

QSize PRestaurantTapArea::sizeHint() const
{
    // Sized by the layout of its child widgets, or zero without one, so the area is exactly as big
    // as its content.
    return layout() ? layout()->sizeHint() : QSize(0, 0);
}

QSize PRestaurantTapArea::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void PRestaurantTapArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = effectiveCornerRadius();
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // An invalid colour, the default QColor, leaves the area without a background, so only the
    // tints show.
    if (m_background.isValid())
        painter.fillPath(shape, m_background);
    if (m_hovered || isDown()) {
        QColor overlay = m_overlay;
        // A press tints more strongly than hover: 0.10 against 0.06 alpha of the overlay colour.
        overlay.setAlphaF(isDown() ? 0.10f : 0.06f);
        painter.fillPath(shape, overlay);
    }
    if (hasFocus()) {
        QColor ring = m_overlay;
        ring.setAlphaF(0.24f);
        painter.setPen(QPen(ring, 1.0));
        painter.drawPath(shape.translated(0, 0));
    }
}

void PRestaurantTapArea::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PRestaurantTapArea::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
