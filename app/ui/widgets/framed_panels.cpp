#include "app/ui/widgets/framed_panels.h"

#include "app/ui/design/colors.h"

#include <QLinearGradient>
#include <QPainter>

PCardPanel::PCardPanel(int radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

void PCardPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PColors::border(this), 1));
    painter.setBrush(PColors::panelSurface(this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

PBrandPanel::PBrandPanel(int radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

void PBrandPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(0xFF0F4BCF));
    gradient.setColorAt(1, QColor::fromRgba(0xFF2D78F6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect(), m_radius, m_radius);
}

PCardShadowArea::PCardShadowArea(int cardRadius, QWidget *parent)
    : QWidget(parent)
    , m_cardRadius(cardRadius)
{
}

void PCardShadowArea::paintEvent(QPaintEvent *)
{
    if (!m_card || !m_card->isVisible() || PColors::isDark(this))
        return;
    const QRect card(m_card->mapTo(this, QPoint(0, 0)), m_card->size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Layers of faint rounded rectangles, each a little larger, fade out like a blur.
    constexpr int layers = 16;
    for (int i = layers; i >= 1; --i) {
        painter.setBrush(QColor(15, 23, 42, 2));
        const QRectF r = QRectF(card).adjusted(-i, -i + 8, i, i + 8);
        painter.drawRoundedRect(r, m_cardRadius + i, m_cardRadius + i);
    }
}
