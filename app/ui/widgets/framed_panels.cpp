/*
 * Paints the shared frame pieces: a bordered rounded card, a gradient brand panel, and a page that
 * draws a layered shadow under one card. PCardShadowArea puts event filters on the card and on
 * every widget between it and the page; on a move, resize, show or hide it compares the shadow's
 * current place (shadowRect) with the one last painted (m_shadowPainted) and repaints both.
 * paintEvent records what it paints, so the next change knows which area to clear.
 */
#include "app/ui/widgets/framed_panels.h"

#include "app/ui/design/colors.h"

#include <QEvent>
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
    // Inset by half a pixel so the 1-pixel border falls on whole pixels inside the widget instead
    // of being half cut off at its edges.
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
    // No pen, so the gradient fills right to the rounded edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect(), m_radius, m_radius);
}

PCardShadowArea::PCardShadowArea(int cardRadius, QWidget *parent)
    : QWidget(parent)
    , m_cardRadius(cardRadius)
{
}

namespace {

// The shadow's layers: each a little larger than the card and moved down by the offset.
constexpr int shadowLayers = 16;
constexpr int shadowOffset = 8;

} // namespace

void PCardShadowArea::setShadowed(QWidget *card)
{
    m_card = card;
    // Moving any widget between the card and the page moves the card on the page, so each of them
    // is watched; the loop stops at this page.
    for (QWidget *widget = card; widget && widget != this; widget = widget->parentWidget())
        widget->installEventFilter(this);
    update();
}

QRect PCardShadowArea::shadowRect() const
{
    // An empty rectangle means no shadow: no card, a hidden card, or the dark theme.
    if (!m_card || !m_card->isVisible() || PColors::isDark(this))
        return {};
    const QRect card(m_card->mapTo(this, QPoint(0, 0)), m_card->size());
    // The shadow reaches shadowLayers past the card on each side and is moved down by
    // shadowOffset: a 200×120 card at (100, 50) gives a shadow from (84, 42), 232×152.
    return card.adjusted(-shadowLayers, -shadowLayers + shadowOffset, shadowLayers, shadowLayers + shadowOffset);
}

bool PCardShadowArea::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Repainting the old place clears the shadow left there and repainting the new one draws
        // it; when the two match nothing is repainted.
        if (const QRect now = shadowRect(); now != m_shadowPainted) {
            update(m_shadowPainted);
            update(now);
        }
        break;
    default:
        break;
    }
    // The event is only observed: it goes on to the watched widget.
    return QWidget::eventFilter(watched, event);
}

void PCardShadowArea::paintEvent(QPaintEvent *)
{
    // Recorded before painting, and empty when nothing is drawn, so the next change repaints the
    // right area.
    m_shadowPainted = shadowRect();
    if (m_shadowPainted.isEmpty())
        return;
    // m_card is set here, since shadowRect() is empty without it.
    const QRect card(m_card->mapTo(this, QPoint(0, 0)), m_card->size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Layers of faint rounded rectangles, each a little larger, fade out like a blur.
    for (int i = shadowLayers; i >= 1; --i) {
        // Every layer is nearly transparent; the layers overlap, so up to 16 of them stack near
        // the card and only the largest reaches the outer edge, which makes the shadow fade
        // outward.
        painter.setBrush(QColor(15, 23, 42, 2));
        const QRectF r = QRectF(card).adjusted(-i, -i + shadowOffset, i, i + shadowOffset);
        // The corner radius grows with the layer's margin, so each layer's corners follow the
        // card's.
        painter.drawRoundedRect(r, m_cardRadius + i, m_cardRadius + i);
    }
}
