/*
 * Implements the sidebar row widget and the accessibility interface it installs. A selection
 * change starts a colour fade whose steps write m_background and repaint; painting draws that
 * background, an optional focus ring, the icon and the elided label. A mouse release inside the
 * row, Return, Enter, Space and the assistive press action all go through click, which emits
 * activated. Palette and style changes jump to the target colour without a fade, and language
 * changes repaint and announce a new name.
 */
#include "app/features/app/ui/sidebar_destination.h"

#include "app/ui/design/colors.h"
#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/focus_ring.h"
#include "platform/widgets/reading_order.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

// A sidebar row as a page tab: named by its label, selected while it is the current section.
class SidebarDestinationAccessible : public QAccessibleWidget
{
public:
    explicit SidebarDestinationAccessible(PSidebarDestination *destination)
        : QAccessibleWidget(destination, QAccessible::PageTab)
    {
    }

    // Selectable is always set, and selected mirrors the widget, so assistive clients can tell
    // which section is current.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = destination()->isSelected();
        return state;
    }

    // An accessible name set explicitly on the widget wins; otherwise the tab's translated label
    // is the name. Other text types come from the base class.
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name && widget()->accessibleName().isEmpty())
            return destination()->label();
        return QAccessibleWidget::text(type);
    }

    // The press action is listed first, and only while the widget is enabled, so a disabled row
    // offers no press.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    // A press on an enabled row takes the same path as mouse and keyboard, so activated is the
    // only signal listeners need.
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && widget()->isEnabled())
            destination()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    // The static_cast holds because the constructor hands a PSidebarDestination to the base class.
    PSidebarDestination *destination() const { return static_cast<PSidebarDestination *>(widget()); }
};

} // namespace

PSidebarDestination::PSidebarDestination(PShellTab tab, QWidget *parent)
    : QWidget(parent)
    , m_tab(std::move(tab))
    , m_fade(new QVariantAnimation(this))
{
    PAccessibleFactory::install<PSidebarDestination, SidebarDestinationAccessible>();
    setCursor(Qt::PointingHandCursor);
    // TabFocus: the row takes focus from Tab navigation but not from clicks.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_fade->setDuration(200);
    // Each animation step stores the interpolated colour and repaints, so paintEvent only ever
    // reads m_background.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_background = value.value<QColor>();
        update();
    });
    // Starting at the target colour means a new row shows its state at once, with no fade.
    m_background = targetBackground();
}

void PSidebarDestination::setSelected(bool selected)
{
    // An unchanged state returns early, so the fade does not restart and no accessibility event is
    // sent.
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Stopping and restarting from the current m_background lets a reversed change continue from
    // mid-fade; for example, deselecting 100 ms into a selection fades back from the half-tinted
    // colour.
    m_fade->stop();
    m_fade->setStartValue(m_background);
    m_fade->setEndValue(targetBackground());
    m_fade->start();
    update();
    // Only the selected bit is flagged as changed; clients read the new value through state().
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void PSidebarDestination::click()
{
    emit activated();
}

QString PSidebarDestination::label() const
{
    return m_tab.label(this);
}

QSize PSidebarDestination::sizeHint() const
{
    return {200, rowHeight};
}

// Unselected is the same soft primary with alpha 0, so the fade changes only the alpha and never
// passes through another hue.
QColor PSidebarDestination::targetBackground() const
{
    if (m_selected)
        return PColors::primarySoft(this);
    QColor clear = PColors::primarySoft(this);
    clear.setAlpha(0);
    return clear;
}

void PSidebarDestination::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, m_background);
    // The ring needs both real focus and focus that focusInEvent marked as coming from the
    // keyboard.
    if (hasFocus() && m_keyboardFocus)
        PFocusRing::paint(painter, this, QRectF(rect()), cornerRadius, PColors::primary(this));

    const QColor iconColor = m_selected ? PColors::primary(this) : PColors::textSecondary(this);
    const QColor textColor = m_selected ? PColors::primary(this) : PColors::textPrimary(this);
    const int left = 14;
    // With a 48-pixel row, the 20-pixel icon starts at 14 and is centred vertically.
    const int iconTop = (height() - iconSize) / 2;
    painter.drawPixmap(left, iconTop,
                       PAppIcons::pixmap(m_tab.icon, iconSize, iconColor, devicePixelRatioF()));

    QFont font = this->font();
    font.setWeight(m_selected ? QFont::Bold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(textColor);
    // The text starts at 14 + 20 + 12 = 46 and keeps a 12-pixel right margin; qMax stops a row
    // narrower than 58 pixels from giving a negative width.
    const int textLeft = left + iconSize + 12;
    const QRect textRect(textLeft, 0, qMax(0, width() - textLeft - 12), height());
    const QString text = QFontMetrics(font).elidedText(label(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

void PSidebarDestination::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the row counts, so pressing and then dragging off the row cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

void PSidebarDestination::keyPressEvent(QKeyEvent *event)
{
    // Activation keys are consumed; all other keys go to QWidget, so Tab navigation keeps working.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// When PReadingOrder::withTheWindow reports true, the flag keeps its previous value through this
// focus change.
void PSidebarDestination::focusInEvent(QFocusEvent *event)
{
    // The ring marks keyboard navigation only; focus that arrives any other way stays unmarked.
    if (!PReadingOrder::withTheWindow(event))
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void PSidebarDestination::focusOutEvent(QFocusEvent *event)
{
    // This uses the same test as focusInEvent: only the other focus losses clear the keyboard
    // flag.
    if (!PReadingOrder::withTheWindow(event))
        m_keyboardFocus = false;
    QWidget::focusOutEvent(event);
    update();
}

void PSidebarDestination::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Theme changes stop any fade, because its start and end colours came from the old palette,
    // and jump straight to the new target.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        m_fade->stop();
        m_background = targetBackground();
        update();
    } else if (event->type() == QEvent::LanguageChange) {
        update();
        if (QAccessible::isActive()) {
            QAccessibleEvent renamed(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
    }
}
