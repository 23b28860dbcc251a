#include "platform/widgets/choice_group.h"

#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/choice_keys.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/exclusive_picks.h"
#include "platform/widgets/flow_layout.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QSet>

namespace {

// The group as assistive technology sees it: a grouping, named by its heading.
class ChoiceGroupAccessible : public QAccessibleWidget
{
public:
    explicit ChoiceGroupAccessible(PChoiceGroup *group)
        : QAccessibleWidget(group, QAccessible::Grouping)
    {
    }
};

} // namespace

PChoiceGroup::PChoiceGroup(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
    , m_picks(new PExclusivePicks(m_group))
{
    PAccessibleFactory::install<PChoiceGroup, ChoiceGroupAccessible>();
    auto *flow = new PFlowLayout(this, horizontalSpacing, verticalSpacing);
    flow->setContentsMargins(0, 0, 0, 0);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::buttonToggled, this, [this] { updateStops(); });
    connect(m_picks, &PExclusivePicks::picked, this, &PChoiceGroup::pick);
}

PChoiceGroup::~PChoiceGroup()
{
    // The buttons are deleted with the group's children, after the group's own members.
    for (QAbstractButton *button : std::as_const(m_buttons))
        disconnect(button, &QObject::destroyed, this, nullptr);
}

void PChoiceGroup::addButton(QAbstractButton *button, std::function<void()> onPick)
{
    if (!button || m_index.contains(button))
        return;
    button->setParent(this);
    button->setCheckable(true);
    // Qt tells assistive technology of an exclusive button as a radio button.
    button->setAutoExclusive(true);
    // Not a stop until updateStops() makes it the one.
    button->setFocusPolicy(Qt::ClickFocus);
    m_index.insert(button, m_buttons.size());
    m_buttons.append(button);
    if (onPick)
        m_actions.insert(button, std::move(onPick));
    // An id of its own: without one, QButtonGroup looks through every id for the next free one.
    m_group->addButton(button, m_nextId++);
    button->installEventFilter(this);
    // A button deleted without removeButton() (with a part of the screen it was in) leaves too.
    // QWidget's destructor sends destroyed() when the object is no button any more: it is only
    // compared by address here, never used as a button, and leaves the group's state before the
    // next stop is chosen.
    connect(button, &QObject::destroyed, this, [this, button] {
        const auto found = m_index.constFind(button);
        if (found == m_index.constEnd())
            return;
        m_buttons.removeAt(*found);
        m_actions.remove(button);
        reindex();
        if (m_stop == button)
            m_stop = nullptr;
        updateStops();
    });
    layout()->addWidget(button);
    updateStops();
}

void PChoiceGroup::removeButton(QAbstractButton *button)
{
    if (!m_index.contains(button))
        return;
    m_buttons.removeAt(m_index.value(button));
    m_actions.remove(button);
    reindex();
    m_group->removeButton(button);
    button->removeEventFilter(this);
    disconnect(button, &QObject::destroyed, this, nullptr);
    layout()->removeWidget(button);
    if (m_stop == button)
        m_stop = nullptr;
    updateStops();
}

void PChoiceGroup::reindex()
{
    m_index.clear();
    m_index.reserve(m_buttons.size());
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_index.insert(m_buttons.at(i), i);
}

void PChoiceGroup::setOrder(const QList<QAbstractButton *> &buttons)
{
    QList<QAbstractButton *> ordered;
    ordered.reserve(m_buttons.size());
    QSet<const QAbstractButton *> placed;
    placed.reserve(m_buttons.size());
    for (QAbstractButton *button : buttons) {
        if (m_index.contains(button) && !placed.contains(button)) {
            placed.insert(button);
            ordered.append(button);
        }
    }
    for (QAbstractButton *button : std::as_const(m_buttons)) {
        if (!placed.contains(button))
            ordered.append(button);
    }
    if (ordered == m_buttons)
        return;
    m_buttons = ordered;
    reindex();
    // The layout's items again in the new order: taken from the end and put back as they are, so
    // that neither costs more than the number of buttons (addWidget looks for the widget in the
    // layout first).
    QLayout *flow = layout();
    QHash<const QWidget *, QLayoutItem *> items;
    items.reserve(flow->count());
    while (QLayoutItem *item = flow->takeAt(flow->count() - 1))
        items.insert(item->widget(), item);
    for (QAbstractButton *button : std::as_const(m_buttons)) {
        if (QLayoutItem *item = items.take(button))
            flow->addItem(item);
    }
    qDeleteAll(items);
    updateStops();
}

void PChoiceGroup::setChosen(QAbstractButton *button)
{
    if (button && !m_index.contains(button))
        return;
    if (chosen() == button)
        return;
    m_picks->showing([this, button] {
        if (button) {
            button->setChecked(true);
            return;
        }
        // An exclusive group keeps its chosen button checked: it lets go of it only while it is not.
        m_group->setExclusive(false);
        if (QAbstractButton *checked = m_group->checkedButton())
            checked->setChecked(false);
        m_group->setExclusive(true);
    });
    updateStops();
}

QAbstractButton *PChoiceGroup::chosen() const
{
    return m_group->checkedButton();
}

void PChoiceGroup::pick(QAbstractButton *button)
{
    const QPointer<PChoiceGroup> alive(this);
    // The action may change the group (a render that adds or removes buttons): run a copy.
    const std::function<void()> action = m_actions.value(button);
    emit picked(button);
    if (alive && action)
        action();
}

bool PChoiceGroup::isAvailable(const QAbstractButton *button) const
{
    // Hidden by the screen or disabled: not a place for the keyboard. A button not shown yet
    // (the group's layout shows it once control is back in the event loop, the group shows it
    // with itself) counts as the one it is about to be.
    const bool hidden = button->isHidden() && button->testAttribute(Qt::WA_WState_ExplicitShowHide);
    return !hidden && button->isEnabled();
}

bool PChoiceGroup::eventFilter(QObject *watched, QEvent *event)
{
    // The kind first: a chip's every paint and hover comes here too.
    const QEvent::Type type = event->type();
    const bool changesStops = type == QEvent::ShowToParent || type == QEvent::HideToParent || type == QEvent::EnabledChange;
    if (!changesStops && type != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *button = qobject_cast<QAbstractButton *>(watched);
    const auto found = button ? m_index.constFind(button) : m_index.constEnd();
    if (found == m_index.constEnd())
        return QWidget::eventFilter(watched, event);
    if (changesStops) {
        updateStops();
        return QWidget::eventFilter(watched, event);
    }
    PChoiceKeys::Row row;
    row.count = int(m_buttons.size());
    row.current = int(*found);
    row.direction = button->layoutDirection();
    row.available = [this](int index) { return isAvailable(m_buttons.at(index)); };
    const std::optional<int> target = PChoiceKeys::target(*static_cast<QKeyEvent *>(event), row);
    if (!target)
        return QWidget::eventFilter(watched, event);
    QAbstractButton *next = m_buttons.at(*target);
    if (next != button) {
        // Scrolled into sight where the group lies in a scroll area (End to a chip below the fold).
        PReadingOrder::focus(next, *target > row.current);
        // The keyboard's move is the owner's pick, as a click on the button would be.
        if (!next->isChecked())
            next->click();
    }
    return true;
}

void PChoiceGroup::updateStops()
{
    // Only one stop for Tab: the chosen button where it can take the keyboard, else the first
    // that can; the arrows reach the others.
    QAbstractButton *stop = chosen();
    if (!stop || !isAvailable(stop)) {
        stop = nullptr;
        for (QAbstractButton *button : std::as_const(m_buttons)) {
            if (isAvailable(button)) {
                stop = button;
                break;
            }
        }
    }
    if (stop == m_stop)
        return;
    if (m_stop)
        m_stop->setFocusPolicy(Qt::ClickFocus);
    m_stop = stop;
    if (stop)
        stop->setFocusPolicy(Qt::StrongFocus);
}
