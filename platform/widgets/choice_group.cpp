#include "platform/widgets/choice_group.h"

#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/flow_layout.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>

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
{
    PAccessibleFactory::install<PChoiceGroup, ChoiceGroupAccessible>();
    auto *flow = new PFlowLayout(this, horizontalSpacing, verticalSpacing);
    flow->setContentsMargins(0, 0, 0, 0);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::buttonToggled, this, [this] { updateStops(); });
}

void PChoiceGroup::addButton(QAbstractButton *button)
{
    if (m_buttons.contains(button))
        return;
    button->setParent(this);
    button->setCheckable(true);
    // Qt tells assistive technology of an exclusive button as a radio button.
    button->setAutoExclusive(true);
    m_group->addButton(button);
    m_buttons.append(button);
    button->installEventFilter(this);
    layout()->addWidget(button);
    updateStops();
}

void PChoiceGroup::removeButton(QAbstractButton *button)
{
    if (!m_buttons.removeOne(button))
        return;
    m_group->removeButton(button);
    button->removeEventFilter(this);
    layout()->removeWidget(button);
    updateStops();
}

void PChoiceGroup::setOrder(const QList<QAbstractButton *> &buttons)
{
    QList<QAbstractButton *> ordered;
    for (QAbstractButton *button : buttons) {
        if (m_buttons.contains(button) && !ordered.contains(button))
            ordered.append(button);
    }
    for (QAbstractButton *button : std::as_const(m_buttons)) {
        if (!ordered.contains(button))
            ordered.append(button);
    }
    if (ordered == m_buttons)
        return;
    m_buttons = ordered;
    QLayout *flow = layout();
    while (QLayoutItem *item = flow->takeAt(0))
        delete item;
    for (QAbstractButton *button : std::as_const(m_buttons))
        flow->addWidget(button);
    updateStops();
}

void PChoiceGroup::setChosen(QAbstractButton *button)
{
    if (button && !m_buttons.contains(button))
        return;
    if (chosen() == button)
        return;
    if (button) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps its chosen button checked: it lets go of it only while it is not.
    m_group->setExclusive(false);
    if (QAbstractButton *checked = m_group->checkedButton())
        checked->setChecked(false);
    m_group->setExclusive(true);
    updateStops();
}

QAbstractButton *PChoiceGroup::chosen() const
{
    return m_group->checkedButton();
}

bool PChoiceGroup::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (event->type() != QEvent::KeyPress || !button || !m_buttons.contains(button))
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier))
        return QWidget::eventFilter(watched, event);
    const bool rightToLeft = button->layoutDirection() == Qt::RightToLeft;
    const qsizetype index = m_buttons.indexOf(button);
    switch (key->key()) {
    case Qt::Key_Right:
        step(button, rightToLeft ? -1 : 1);
        return true;
    case Qt::Key_Left:
        step(button, rightToLeft ? 1 : -1);
        return true;
    case Qt::Key_Down:
        step(button, 1);
        return true;
    case Qt::Key_Up:
        step(button, -1);
        return true;
    case Qt::Key_Home:
        step(button, int(-index));
        return true;
    case Qt::Key_End:
        step(button, int(m_buttons.size() - 1 - index));
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void PChoiceGroup::step(QAbstractButton *from, int step)
{
    const qsizetype count = m_buttons.size();
    qsizetype index = m_buttons.indexOf(from);
    // A button that is hidden or disabled is passed over.
    for (qsizetype tried = 0; tried < count && step != 0; ++tried) {
        index = ((index + step) % count + count) % count;
        QAbstractButton *next = m_buttons.at(index);
        if (next->isVisible() && next->isEnabled()) {
            next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            if (!next->isChecked())
                next->click();
            return;
        }
        step = step > 0 ? 1 : -1;
    }
}

void PChoiceGroup::updateStops()
{
    // Only one stop for Tab: the chosen button, else the first; the arrows reach the others.
    QAbstractButton *stop = chosen();
    if (!stop && !m_buttons.isEmpty())
        stop = m_buttons.first();
    for (QAbstractButton *button : std::as_const(m_buttons))
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}
