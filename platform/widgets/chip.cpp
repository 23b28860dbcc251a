/*
 * Draws and sizes a stadium-shaped checkable button. Colour setters store a colour and repaint,
 * while setters that change the label's weight, the padding or the check mark go through
 * changed(), which also makes layouts measure again. effectiveBackground() and
 * effectiveLabelColor() decide by the enabled state first, then the checked state, and fall back
 * to the palette for invalid colours. paintEvent() fills the shape, tints it on hover or press,
 * strokes the border, then places the check mark or icon and the elided label inside the padding.
 * sizeHint() reserves the same widths that paintEvent() takes off, plus the trailingWidth() a
 * subclass claims.
 */
#include "platform/widgets/chip.h"

#include "platform/widgets/color_mix.h"
#include "platform/widgets/focus_ring.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kLabelPadding = 8;    // between the chip's padding and the label, each side
constexpr int kIconSize = 18;
// The leading slot is exactly one icon wide: paintEvent() moves the label right by kIconSize +
// kIconGap, matching leadingWidth().
constexpr int kIconGap = 0;
constexpr qreal kBorderWidth = 1.0;

} // namespace

PChip::PChip(QWidget *parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Checking swaps the label weight and can add or remove the check mark's slot, so the size may
    // change along with the look.
    connect(this, &QAbstractButton::toggled, this, [this] { changed(); });
}

PChip::PChip(const QString &text, QWidget *parent)
    : PChip(parent)
{
    setText(text);
}

void PChip::changed()
{
    updateGeometry();
    update();
}

void PChip::setBackground(const QColor &color) { m_background = color; update(); }
void PChip::setDisabledBackground(const QColor &color) { m_disabledBackground = color; update(); }
void PChip::setSelectedBackground(const QColor &color) { m_selectedBackground = color; update(); }
void PChip::setBorderColor(const QColor &color) { m_borderColor = color; update(); }
void PChip::setLabelColor(const QColor &color) { m_labelColor = color; update(); }
void PChip::setSelectedLabelColor(const QColor &color) { m_selectedLabelColor = color; update(); }
void PChip::setDisabledLabelColor(const QColor &color) { m_disabledLabelColor = color; update(); }

void PChip::setSelectedLabelWeight(int weight)
{
    // Kept within QFont's weight range, so 1000 becomes 900 and 50 becomes 100.
    m_selectedLabelWeight = qBound(100, weight, 900);
    changed();
}

void PChip::setHorizontalPadding(int padding)
{
    // Negative padding becomes 0.
    m_horizontalPadding = qMax(0, padding);
    changed();
}

void PChip::setVerticalPadding(int padding)
{
    m_verticalPadding = qMax(0, padding);
    changed();
}

void PChip::setShowCheckmark(bool show)
{
    m_showCheckmark = show;
    changed();
}

QColor PChip::effectiveBackground() const
{
    // Disabled wins over checked: a checked chip that is disabled paints with the disabled
    // background.
    if (!isEnabled())
        return m_disabledBackground.isValid() ? m_disabledBackground : palette().color(QPalette::Disabled, QPalette::Button);
    if (isChecked())
        return m_selectedBackground.isValid() ? m_selectedBackground : palette().color(QPalette::Highlight).lighter(180);
    return m_background.isValid() ? m_background : palette().color(QPalette::Button);
}

QColor PChip::effectiveLabelColor() const
{
    if (!isEnabled())
        return m_disabledLabelColor.isValid() ? m_disabledLabelColor : palette().color(QPalette::Disabled, QPalette::ButtonText);
    if (isChecked())
        return m_selectedLabelColor.isValid() ? m_selectedLabelColor : palette().color(QPalette::Highlight);
    return m_labelColor.isValid() ? m_labelColor : palette().color(QPalette::ButtonText);
}

QFont PChip::labelFont() const
{
    QFont f = font();
    if (isChecked())
        f.setWeight(QFont::Weight(m_selectedLabelWeight));
    return f;
}

bool PChip::showsCheckmark() const
{
    return m_showCheckmark && isCheckable() && isChecked();
}

int PChip::leadingWidth() const
{
    // When the check mark shows, it takes the icon's slot, and paintEvent() draws it instead of
    // the icon.
    if (showsCheckmark() || !icon().isNull())
        return kIconSize + kIconGap;
    return 0;
}

QSize PChip::sizeHint() const
{
    // Room for the selected weight too, so a chip does not change width when it is selected.
    QFont selected = font();
    selected.setWeight(QFont::Weight(m_selectedLabelWeight));
    const qreal textWidth = qMax(QFontMetricsF(font()).horizontalAdvance(text()),
                                 QFontMetricsF(selected).horizontalAdvance(text()));
    // The line is at least as tall as an icon whenever the leading slot is used.
    const int labelHeight = qMax(QFontMetrics(labelFont()).height(), leadingWidth() > 0 ? kIconSize : 0);
    const int border = qCeil(kBorderWidth);
    // With the defaults (padding 10, border 1, label padding 8), a 40 px label without an icon
    // gives 2 × 19 + 40 = 78.
    const int width = 2 * (m_horizontalPadding + border + kLabelPadding) + leadingWidth() + qCeil(textWidth)
        + trailingWidth();
    // The content is at least 20 tall: with the default vertical padding, 2 × 7 + 20 = 34 for a
    // font 17 high.
    const int height = 2 * (m_verticalPadding + border) + qMax(labelHeight, 20);
    return QSize(width, height);
}

QSize PChip::minimumSizeHint() const
{
    // The same as sizeHint(), so a layout never squeezes the chip below its full label.
    return sizeHint();
}

QRect PChip::trailingRect() const
{
    const int trailing = trailingWidth();
    if (trailing <= 0)
        return {};
    // The room ends half a label padding inside the content edge. For a chip 100 wide with the
    // defaults, right is 100 − 10 − 1 − 4 = 85, and a trailing width of 20 spans x 65 to 85 at
    // full height.
    const int right = width() - m_horizontalPadding - qCeil(kBorderWidth) - kLabelPadding / 2;
    return QRect(right - trailing, 0, trailing, height());
}

void PChip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PChip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the border width so the stroke stays inside the widget; a radius of half the
    // height rounds the ends fully.
    const QRectF outer = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    const qreal radius = outer.height() / 2.0;   // stadium

    const QColor label = effectiveLabelColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(effectiveBackground());
    painter.drawRoundedRect(outer, radius, radius);
    // The label colour at 8% alpha on hover and 10% while pressed, drawn over the fill; only while
    // enabled.
    if (isEnabled() && (m_hovered || isDown())) {
        painter.setBrush(PColorMix::scaledAlpha(label, isDown() ? 0.10 : 0.08));
        painter.drawRoundedRect(outer, radius, radius);
    }
    const QColor border = m_borderColor.isValid() ? m_borderColor : palette().color(QPalette::Mid);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(isEnabled() ? border : PColorMix::scaledAlpha(border, 0.6), kBorderWidth));
    painter.drawRoundedRect(outer, radius, radius);
    if (hasFocus())
        PFocusRing::paint(painter, this, QRectF(rect()), height() / 2.0);

    const int border2 = qCeil(kBorderWidth);
    // Horizontal padding, border and label padding are taken off each side, and the trailing room
    // is taken off the right too.
    QRectF content = QRectF(rect()).adjusted(m_horizontalPadding + border2 + kLabelPadding, 0,
                                             -(m_horizontalPadding + border2 + kLabelPadding + trailingWidth()), 0);
    if (leadingWidth() > 0) {
        // Vertically centred, starting half a label padding left of the content. With the
        // defaults, content starts at 19, so the icon spans 15 to 33.
        const QRectF iconRect(content.left() - kLabelPadding / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        if (showsCheckmark()) {
            QPainterPath check;
            // Points given as fractions of the icon square, so the mark scales with kIconSize.
            check.moveTo(iconRect.left() + iconRect.width() * 0.2, iconRect.top() + iconRect.height() * 0.52);
            check.lineTo(iconRect.left() + iconRect.width() * 0.42, iconRect.top() + iconRect.height() * 0.72);
            check.lineTo(iconRect.left() + iconRect.width() * 0.8, iconRect.top() + iconRect.height() * 0.3);
            painter.setPen(QPen(label, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(check);
        } else {
            icon().paint(&painter, iconRect.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        }
        // The label starts half a label padding past the icon: 33 + 4 = 37, which is 19 +
        // leadingWidth().
        content.setLeft(iconRect.right() + kLabelPadding / 2.0);
    }
    painter.setFont(labelFont());
    painter.setPen(label);
    // Half a pixel of slack before the label is cut with an ellipsis.
    const QString shown = QFontMetricsF(labelFont()).elidedText(text(), Qt::ElideRight, content.width() + 0.5);
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}
