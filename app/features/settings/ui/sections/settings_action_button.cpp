#include "app/features/settings/ui/sections/settings_action_button.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// The gap the style draws between a push button's icon and its label.
constexpr int iconLabelGap = 4;

} // namespace

PSettingsActionButton::PSettingsActionButton(QWidget *parent)
    : QPushButton(parent)
{
    // Full width, and allowed below the width of its label.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PSettingsActionButton::setFullText(const QString &text)
{
    m_fullText = text;
    setAccessibleName(text);
    fitText();
}

int PSettingsActionButton::iconWidth() const
{
    return icon().isNull() ? 0 : iconSize().width() + iconLabelGap;
}

int PSettingsActionButton::contentWidth() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
}

QSize PSettingsActionButton::sizeHint() const
{
    // The base measures the label shown; the layout is asked for the whole label.
    QSize hint = QPushButton::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    hint.rwidth() += metrics.horizontalAdvance(m_fullText) - metrics.horizontalAdvance(text());
    return hint;
}

QSize PSettingsActionButton::minimumSizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    hint.rwidth() += metrics.horizontalAdvance(QChar(0x2026)) - metrics.horizontalAdvance(text());
    return hint;
}

void PSettingsActionButton::fitText()
{
    if (m_fitting)
        return;
    m_fitting = true;
    QString shown = m_fullText;
    // Before it is laid out on screen the button has no width to fit into.
    if (isVisible()) {
        const int available = contentWidth() - iconWidth();
        shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, available));
    }
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
    m_fitting = false;
}

void PSettingsActionButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    fitText();
}

void PSettingsActionButton::showEvent(QShowEvent *event)
{
    QPushButton::showEvent(event);
    fitText();
}

void PSettingsActionButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitText();
}
