#include "app/features/restaurant/ui/restaurant_name_label.h"

#include <QEvent>
#include <QFontMetrics>

PRestaurantNameLabel::PRestaurantNameLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PRestaurantNameLabel::setFullText(const QString &text)
{
    if (text == m_fullText && !QLabel::text().isNull())
        return;
    m_fullText = text;
    updateGeometry();
    elide();
}

QSize PRestaurantNameLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return QSize(metrics.horizontalAdvance(m_fullText) + margins.left() + margins.right() + 1,
                 metrics.height() + margins.top() + margins.bottom());
}

QSize PRestaurantNameLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
                 metrics.height() + margins.top() + margins.bottom());
}

void PRestaurantNameLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void PRestaurantNameLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        elide();
    }
}

void PRestaurantNameLabel::elide()
{
    const QFontMetrics metrics(font());
    const int available = contentsRect().width();
    const QString shown = metrics.horizontalAdvance(m_fullText) <= available
        ? m_fullText
        : metrics.elidedText(m_fullText, Qt::ElideRight, available);
    if (shown != QLabel::text())
        QLabel::setText(shown);
    // A cut name keeps the whole one as its tool tip; a screen reader reads the whole one. Both set
    // only when they change: Qt tells a screen reader of every name set, and a theme change lays the
    // label out again and again.
    const QString tip = shown == m_fullText ? QString() : m_fullText;
    if (toolTip() != tip)
        setToolTip(tip);
    if (accessibleName() != m_fullText)
        setAccessibleName(m_fullText);
}
