/*
 * A clickable area that paints its own rounded background, a hover or press overlay and a focus
 * ring, and takes its size from the layout installed on it. The setters store a value and schedule
 * a repaint. enterEvent and leaveEvent keep m_hovered current, and paintEvent combines it with
 * isDown() and hasFocus() to decide what to draw.
 */
#include "app/features/settings/ui/pages/settings_tap_area.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

PSettingsTapArea::PSettingsTapArea(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Buttons keep their preferred width by default; this one follows the row it stands in.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void PSettingsTapArea::setBackground(const QColor &color)
{
    // An unchanged color or radius skips the repaint.
    if (color == m_background)
        return;
    m_background = color;
    update();
}

void PSettingsTapArea::setCornerRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

void PSettingsTapArea::setOverlayColor(const QColor &color)
{
    m_overlay = color;
    update();
}

QSize PSettingsTapArea::sizeHint() const
{
    // Without an installed layout the hint is 0×0, so the area only gets a size from its parent's
    // layout.
    return layout() ? layout()->sizeHint() : QSize(0, 0);
}

QSize PSettingsTapArea::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void PSettingsTapArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The radius is clamped to half the shorter side. For example, radius 12 on a 40×16 area gives
    // min(12, 8) = 8, which draws pill ends instead of overlapping corners.
    const qreal radius = std::min<qreal>(m_radius, std::min(width(), height()) / 2.0);
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    if (m_background.isValid())
        painter.fillPath(shape, m_background);
    // The overlay's own alpha is replaced: 0.10 while pressed, 0.05 while only hovered, and none
    // when disabled.
    if (isEnabled() && (m_hovered || isDown())) {
        QColor overlay = m_overlay;
        overlay.setAlphaF(isDown() ? 0.10f : 0.05f);
        painter.fillPath(shape, overlay);
    }
    if (hasFocus()) {
        // The focus ring reuses the overlay color at alpha 0.24, stroked 1 pixel wide along the
        // same rounded shape.
        QColor ring = m_overlay;
        ring.setAlphaF(0.24f);
        painter.setPen(QPen(ring, 1.0));
        painter.drawPath(shape);
    }
}

void PSettingsTapArea::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PSettingsTapArea::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
