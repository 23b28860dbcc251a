/*
 * Paints a fixed-size colour circle, filled with one colour or an even gradient, with an outline
 * and, when selected, a check mark coloured by checkColorFor from the colours' mean luminance.
 * Setters store their value and schedule a repaint; setDiameter also calls updateGeometry because
 * sizeHint reports the diameter. Mouse events pass through the widget.
 */
#include "platform/widgets/color_swatch.h"

#include "platform/qr/qr_scan_warnings.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

PColorSwatch::PColorSwatch(QList<QColor> colors, QWidget *parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PColorSwatch::setColors(QList<QColor> colors)
{
    // An equal list skips the repaint.
    if (m_colors == colors)
        return;
    m_colors = std::move(colors);
    update();
}

void PColorSwatch::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void PColorSwatch::setOutlineColor(const QColor &color)
{
    m_outline = color;
    update();
}

void PColorSwatch::setDiameter(int diameter, int checkSize)
{
    m_diameter = diameter;
    m_checkSize = checkSize;
    updateGeometry();
    update();
}

QColor PColorSwatch::checkColorFor(const QList<QColor> &colors)
{
    // An empty list counts as black, matching the fill in paintEvent and keeping the mean's
    // divisor above zero.
    const QList<QColor> used = colors.isEmpty() ? QList<QColor>{QColor(Qt::black)} : colors;
    double sum = 0;
    for (const QColor &color : used)
        sum += PQrContrast::relativeLuminance(color);
    // For example, white and black average 0.5, above 0.45, and get the blue; black alone averages
    // 0 and gets white.
    return sum / double(used.size()) > 0.45 ? QColor(QRgb(0xFF155EEF)) : QColor(Qt::white);
}

QSize PColorSwatch::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void PColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Drawing in the largest centred square keeps the shape a circle when the widget is not
    // square.
    const double side = std::min(width(), height());
    const QRectF circle((width() - side) / 2 + 0.5, (height() - side) / 2 + 0.5, side - 1, side - 1);
    QPainterPath path;
    path.addEllipse(circle);
    if (m_colors.size() >= 2) {
        QLinearGradient gradient(circle.topLeft(), circle.topRight());
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            gradient.setColorAt(double(i) / double(m_colors.size() - 1), m_colors.at(i));
        painter.fillPath(path, gradient);
    } else {
        painter.fillPath(path, m_colors.isEmpty() ? QColor(Qt::black) : m_colors.first());
    }
    painter.setPen(QPen(m_outline.isValid() ? m_outline : palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
    if (!m_selected)
        return;
    // The check scales with the drawn circle: with the defaults, side 44 gives 17 * 44 / 22 =
    // 34px, and the pen is an eighth of that.
    const double check = m_checkSize * side / m_diameter;
    const QPointF c = circle.center();
    painter.setPen(QPen(checkColorFor(m_colors), check / 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF{c + QPointF(-check * 0.3, 0), c + QPointF(-check * 0.08, check * 0.22),
                                   c + QPointF(check * 0.32, -check * 0.2)});
}
