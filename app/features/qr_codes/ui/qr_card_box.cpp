/*
 * Paints a rounded card behind its child widgets: an optional shadow, a fill and a 1-pixel
 * outline. The fill and outline are functions called at each paint, so theme changes show on the
 * next repaint. Each setter stores its value and calls update().
 */
#include "app/features/qr_codes/ui/qr_card_box.h"

#include "app/ui/design/colors.h"

#include <QPainter>
#include <QPainterPath>

PQrCardBox::PQrCardBox(QWidget *parent)
    : QWidget(parent)
    , m_fill(cardFill())
    , m_outline(borderOutline())
{
}

PQrCardBox::Colour PQrCardBox::cardFill()
{
    // In the dark theme the fill is the panel surface, otherwise white.
    return [](const QWidget *box) { return PColors::isDark(box) ? PColors::panelSurface(box) : QColor(Qt::white); };
}

PQrCardBox::Colour PQrCardBox::borderOutline()
{
    return [](const QWidget *box) { return PColors::border(box); };
}

void PQrCardBox::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void PQrCardBox::setFill(Colour fill)
{
    m_fill = std::move(fill);
    update();
}

void PQrCardBox::setOutline(Colour outline)
{
    m_outline = std::move(outline);
    update();
}

void PQrCardBox::setRaised(bool raised)
{
    m_raised = raised;
    update();
}

void PQrCardBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Room for the shadow below a raised box; the outline's pixel centred on the edge otherwise.
    const QRectF box = m_raised ? QRectF(rect()).adjusted(1, 1, -1, -2) : QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    if (m_raised)
        painter.fillPath(path.translated(0, 1.5), QColor(0, 0, 0, 40));
    // An empty fill function paints no fill, leaving only the outline.
    if (m_fill)
        painter.fillPath(path, m_fill(this));
    if (m_outline) {
        painter.setPen(QPen(m_outline(this), 1));
        painter.drawPath(path);
    }
}
