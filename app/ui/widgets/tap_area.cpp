#include "app/ui/widgets/tap_area.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

PTapArea::PTapArea(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Buttons keep their preferred width by default; this one follows the row it stands in and
    // shrinks with what it holds.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void PTapArea::setBackground(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    update();
}

void PTapArea::setCornerRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

qreal PTapArea::effectiveCornerRadius() const
{
    const qreal half = std::min(width(), height()) / 2.0;
    return m_radius < 0 ? half : std::min(m_radius, half);
}

void PTapArea::setOverlayColor(const QColor &color)
{
    m_overlay = color;
    update();
}

QSize PTapArea::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(0, 0);
}

QSize PTapArea::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void PTapArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = effectiveCornerRadius();
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    if (m_background.isValid())
        painter.fillPath(shape, m_background);
    if (isEnabled() && (m_hovered || isDown())) {
        QColor overlay = m_overlay;
        overlay.setAlphaF(isDown() ? 0.10f : 0.05f);
        painter.fillPath(shape, overlay);
    }
    if (hasFocus()) {
        QColor ring = m_overlay;
        ring.setAlphaF(0.24f);
        painter.setPen(QPen(ring, 1.0));
        painter.drawPath(shape);
    }
}

void PTapArea::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PTapArea::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
