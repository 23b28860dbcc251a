/*
 * Draws a decorative icon as a child of a line edit that lets pointer events through to the field.
 * place sizes a box from the style's metrics and sets it at the leading edge for the field's
 * direction. It then sets the field's text margins so the text starts after the box. The event
 * filter runs place again on resize, style or direction change, and paintEvent centres the icon
 * pixmap in the box.
 */
#include "platform/widgets/line_edit_icon.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

PLineEditIcon::PLineEditIcon(QLineEdit *field)
    : QWidget(field)
    , m_field(field)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    field->installEventFilter(this);
    place();
}

void PLineEditIcon::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

int PLineEditIcon::iconSize() const
{
    return m_field->style()->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, m_field);
}

void PLineEditIcon::place()
{
    // As QLineEdit places a side widget: a little wider and higher than the icon, a margin from
    // the start, centred in the height; the text starts after it.
    const int size = iconSize();
    const int margin = m_field->style()->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, m_field);
    // E.g. icon size 16 and margin 4 give a 22x18 box and 26 pixels of room for the text.
    const QSize box(size + 6, size + 2);
    const bool rightToLeft = m_field->layoutDirection() == Qt::RightToLeft;
    const int x = rightToLeft ? m_field->width() - margin - box.width() : margin;
    setGeometry(QRect(QPoint(x, (m_field->height() - box.height()) / 2), box));
    const int room = margin + box.width();
    const QMargins text = m_field->textMargins();
    // The trailing margin is set to 0, replacing any earlier value; top and bottom are kept.
    m_field->setTextMargins(rightToLeft ? 0 : room, text.top(), rightToLeft ? room : 0, text.bottom());
}

bool PLineEditIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::StyleChange:
        case QEvent::LayoutDirectionChange:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PLineEditIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSize size(iconSize(), iconSize());
    // Passing the device pixel ratio keeps the icon sharp on high-density screens; a disabled
    // widget gets the icon's disabled look.
    const QPixmap pixmap = m_icon.pixmap(size, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    painter.drawPixmap(target, pixmap);
}
