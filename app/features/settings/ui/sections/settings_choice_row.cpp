/*
 * Paints a checkable choice row without the style: a selected background, a hover, press or focus
 * overlay, a focus ring, an optional check mark and the text, cut to fit. Its size comes from
 * fixed constants: 48 px tall, as wide as the padding, the text and the check mark.
 */
#include "app/features/settings/ui/sections/settings_choice_row.h"

#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "platform/widgets/focus_ring.h"

#include <QPainter>

namespace {

constexpr int horizontalPadding = 16;
constexpr int rowHeight = 48;
constexpr int checkSize = 20;

} // namespace

PSettingsChoiceRow::PSettingsChoiceRow(QWidget *parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCheckable(true);
    QFont font = this->font();
    font.setPixelSize(16);
    setFont(font);
}

void PSettingsChoiceRow::setShowsCheckMark(bool shows)
{
    m_showsCheckMark = shows;
    update();
}

QSize PSettingsChoiceRow::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Example: 100 px of text with a check mark gives 32 + 100 + 32 = 164 by 48, and 132 without
    // the mark.
    return {horizontalPadding * 2 + textWidth + (m_showsCheckMark ? checkSize + 12 : 0), rowHeight};
}

QSize PSettingsChoiceRow::minimumSizeHint() const
{
    // The minimum is only the padding, so a narrow row shrinks and paintEvent cuts the text.
    return {horizontalPadding * 2, rowHeight};
}

bool PSettingsChoiceRow::hitButton(const QPoint &pos) const
{
    // The whole row reacts to clicks, not just the text.
    return rect().contains(pos);
}

void PSettingsChoiceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = PColors::primary(this);
    const bool selected = isChecked();
    QColor background = Qt::transparent;
    if (selected)
        background = PColors::primarySoft(this);
    // The base background is filled first, then the overlay is painted over it. A hovered selected
    // row shows primarySoft tinted by 5% of the text colour; a pressed row is tinted by 10%.
    if (underMouse() || isDown() || hasFocus()) {
        QColor overlay = PColors::textPrimary(this);
        overlay.setAlphaF(isDown() ? 0.10 : 0.05);
        painter.fillRect(rect(), background);
        background = overlay;
    }
    painter.fillRect(rect(), background);
    if (hasFocus())
        PFocusRing::paint(painter, this, QRectF(rect()), 0, primary);

    QRect textRect = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    if (selected && m_showsCheckMark) {
        // rect().right() is inclusive, hence the +1. Example: width 300 gives a text area of
        // 16..283. The check covers 264..283, and the text area then ends at 251.
        const QRectF check(textRect.right() - checkSize + 1, (height() - checkSize) / 2.0, checkSize, checkSize);
        PAppIcons::paint(painter, PAppIcons::Kind::Check, check, primary);
        textRect.setRight(textRect.right() - checkSize - 12);
    }
    painter.setPen(selected ? primary : PColors::textPrimary(this));
    // The text is cut to the width left once the check mark is placed.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}
