#include "platform/widgets/accessible_parts.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// One painted part of a widget as assistive technology sees it: a child without an object of its
// own, asking the widget's interface for all it says. Its index follows the part as parts before it
// come and go; a part that went is retired (index -1): it says nothing until it is dropped.
class AccessiblePart : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    AccessiblePart(QWidget *widget, int index)
        : m_widget(widget)
        , m_index(index)
    {
    }

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    // Valid still, so that assistive technology can be told it goes, but naming nothing.
    void retire() { m_index = -1; }
    QWidget *widget() const { return m_widget.data(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    bool isValid() const override
    {
        const PAccessibleParts *parts = owner();
        return parts && m_index < parts->partCount();
    }
    // A part that still stands for one of the widget's parts.
    bool isPart() const { return m_index >= 0 && isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        QAccessibleInterface *widgetInterface = parent();
        return widgetInterface ? widgetInterface->window() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_widget ? QAccessible::queryAccessibleInterface(m_widget.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override
    {
        const PAccessibleParts *parts = owner();
        return parts ? parts->partRole() : QAccessible::NoRole;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isPart()) {
            state.invalid = true;
            return state;
        }
        const PAccessibleParts *parts = owner();
        const QAccessible::State widgetState = parts->QAccessibleWidget::state();
        state.disabled = widgetState.disabled;
        state.invisible = widgetState.invisible;
        // A part scrolled out of the widget's sight is off screen.
        state.offscreen = widgetState.offscreen || !parts->partRect(m_index).intersects(m_widget->rect());
        state.focusable = widgetState.focusable;
        const bool current = parts->isPartCurrent(m_index);
        state.focused = widgetState.focused && m_index == parts->focusedPart();
        if (parts->partsCheckable()) {
            state.checkable = true;
            state.checked = current;
        } else {
            state.selectable = true;
            state.selected = current;
        }
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        const PAccessibleParts *parts = owner();
        if (type != QAccessible::Name || !parts || !isPart())
            return {};
        return parts->partName(m_index);
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        const PAccessibleParts *parts = owner();
        if (!parts || !isPart())
            return {};
        const QRect local = parts->partRect(m_index);
        return QRect(m_widget->mapToGlobal(local.topLeft()), local.size());
    }

    QStringList actionNames() const override
    {
        const PAccessibleParts *parts = owner();
        if (!parts || !isPart() || !m_widget->isEnabled())
            return {};
        if (parts->partsCheckable())
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }

    void doAction(const QString &actionName) override
    {
        if (!actionNames().contains(actionName))
            return;
        owner()->pressPart(m_index);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    PAccessibleParts *owner() const { return dynamic_cast<PAccessibleParts *>(parent()); }

    QPointer<QWidget> m_widget;
    int m_index;
};

} // namespace

PAccessibleParts::PAccessibleParts(QWidget *widget, QAccessible::Role role, QAccessible::Role partRole)
    : QAccessibleWidget(widget, role)
    , m_partRole(partRole)
{
}

PAccessibleParts::~PAccessibleParts()
{
    for (const QAccessible::Id id : std::as_const(m_parts))
        QAccessible::deleteAccessibleInterface(id);
}

int PAccessibleParts::currentPart() const
{
    for (int i = 0; i < partCount(); ++i) {
        if (isPartCurrent(i))
            return i;
    }
    return -1;
}

QString PAccessibleParts::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        const int current = currentPart();
        return current >= 0 ? partName(current) : QString();
    }
    return QAccessibleWidget::text(type);
}

QAccessible::State PAccessibleParts::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (partsAreStops()) {
        state.focusable = false;
        state.focused = false;
    }
    return state;
}

QAccessibleInterface *PAccessibleParts::focusChild() const
{
    if (!widget()->hasFocus())
        return nullptr;
    return part(focusedPart());
}

bool PAccessibleParts::showsChildWidget(const QWidget *) const
{
    return true;
}

QList<QAccessibleInterface *> PAccessibleParts::widgetChildren() const
{
    QList<QAccessibleInterface *> shown;
    const int count = QAccessibleWidget::childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface *child = QAccessibleWidget::child(i);
        if (child && showsChildWidget(qobject_cast<const QWidget *>(child->object())))
            shown.append(child);
    }
    return shown;
}

int PAccessibleParts::childIndexOfPart(int part) const
{
    return int(widgetChildren().size()) + part;
}

int PAccessibleParts::childCount() const
{
    if (m_countTold >= 0)
        return m_countTold;
    return int(widgetChildren().size()) + partCount();
}

QAccessibleInterface *PAccessibleParts::child(int index) const
{
    if (index < 0)
        return nullptr;
    const QList<QAccessibleInterface *> widgets = widgetChildren();
    return index < widgets.size() ? widgets.at(index) : part(index - int(widgets.size()));
}

QAccessibleInterface *PAccessibleParts::part(int index) const
{
    if (index < 0 || index >= partCount())
        return nullptr;
    if (const QAccessible::Id id = m_parts.value(index))
        return QAccessible::accessibleInterface(id);
    auto *part = new AccessiblePart(widget(), index);
    m_parts.insert(index, QAccessible::registerAccessibleInterface(part));
    return part;
}

int PAccessibleParts::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *part = dynamic_cast<const AccessiblePart *>(child);
    if (!part) {
        const QList<QAccessibleInterface *> widgets = widgetChildren();
        for (qsizetype i = 0; child && i < widgets.size(); ++i) {
            if (widgets.at(i)->object() == child->object())
                return int(i);
        }
        return -1;
    }
    if (part->widget() != widget() || part->index() < 0 || part->index() >= partCount())
        return -1;
    return childIndexOfPart(part->index());
}

QAccessibleInterface *PAccessibleParts::childAt(int x, int y) const
{
    // The parts are painted over the child widgets (a list's cards over its viewport).
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < partCount(); ++i) {
        if (partRect(i).contains(local))
            return part(i);
    }
    QAccessibleInterface *found = QAccessibleWidget::childAt(x, y);
    return found && showsChildWidget(qobject_cast<const QWidget *>(found->object())) ? found : nullptr;
}

void PAccessibleParts::announceCurrent(QWidget *widget, int previous, int current)
{
    if (!QAccessible::isActive() || previous == current)
        return;
    const auto *parts = dynamic_cast<const PAccessibleParts *>(QAccessible::queryAccessibleInterface(widget));
    if (!parts)
        return;
    for (const int index : {previous, current}) {
        // A part that is no more (the list lost the row that was selected) has nothing to tell.
        if (index < 0 || index >= parts->partCount())
            continue;
        if (parts->partsCheckable()) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(widget, changed);
            event.setChild(parts->childIndexOfPart(index));
            QAccessible::updateAccessibility(&event);
        } else {
            // Qt's AT-SPI bridge passes a state change of "selected" by; a selection event it
            // sends on as the part's new "selected" state.
            QAccessibleEvent event(widget, index == current ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
            event.setChild(parts->childIndexOfPart(index));
            QAccessible::updateAccessibility(&event);
        }
    }
    // The widget is named after its current part unless it has a name of its own.
    if (widget->accessibleName().isEmpty()) {
        QAccessibleEvent renamed(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    // The focus moves with the current part where the keyboard is on it (a choice's segments);
    // a list whose keyboard stays on another card keeps the reader there.
    if (widget->hasFocus() && parts->focusedPart() == current)
        announceFocus(widget);
}

void PAccessibleParts::announceFocus(QWidget *widget)
{
    if (!QAccessible::isActive())
        return;
    // Qt tells of a widget's focus after its focus-in event: the part's word comes after that.
    QMetaObject::invokeMethod(
        widget,
        [widget] {
            if (!QAccessible::isActive() || !widget->hasFocus())
                return;
            const auto *parts = dynamic_cast<const PAccessibleParts *>(QAccessible::queryAccessibleInterface(widget));
            const int focused = parts ? parts->focusedPart() : -1;
            if (focused < 0)
                return;
            QAccessibleEvent event(widget, QAccessible::Focus);
            event.setChild(parts->childIndexOfPart(focused));
            QAccessible::updateAccessibility(&event);
        },
        Qt::QueuedConnection);
}

void PAccessibleParts::partsInserted(QWidget *widget, int first, int last)
{
    tell(widget, Change::inserted, first, last);
}

void PAccessibleParts::partsRemoved(QWidget *widget, int first, int last)
{
    tell(widget, Change::removed, first, last);
}

void PAccessibleParts::partsChanged(QWidget *widget, int first, int last)
{
    tell(widget, Change::changed, first, last);
}

void PAccessibleParts::partsReset(QWidget *widget)
{
    tell(widget, Change::reset, -1, -1);
}

void PAccessibleParts::followParts(Change change, int first, int last)
{
    if (change == Change::changed)
        return;
    const int count = last - first + 1;
    QHash<int, QAccessible::Id> kept;
    QList<std::pair<int, AccessiblePart *>> gone;
    for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
        auto *part = dynamic_cast<AccessiblePart *>(QAccessible::accessibleInterface(it.value()));
        if (!part)
            continue;
        int index = it.key();
        if (change == Change::reset || (change == Change::removed && index >= first && index <= last)) {
            gone.append({index, part});
            continue;
        }
        if (change == Change::inserted && index >= first)
            index += count;
        else if (change == Change::removed && index > last)
            index -= count;
        part->setIndex(index);
        kept.insert(index, it.value());
    }
    m_parts = kept;
    // In the order the parts stood, as a reader met them.
    std::sort(gone.begin(), gone.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[index, part] : std::as_const(gone)) {
        part->retire();
        // Qt's AT-SPI bridge tells of a child that goes ("remove", at no index) while its interface
        // is still there. Only the parts a reader was handed can be told of: the others it never
        // knew as objects.
        if (QAccessible::isActive()) {
            QAccessibleEvent destroyed(part, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&destroyed);
        }
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(part));
    }
}

void PAccessibleParts::announceInserted(int first, int last)
{
    // Qt 6.4's AT-SPI bridge tells a reader of a child that came as "add" at the index of its
    // parent's child count, as if every child came last: while one part is told of, the count is
    // that part's own index, so the reader hears it where it is (Qt's later bridges read the index
    // of the child itself, which is the same). In the parts' order: each lands where it stays.
    for (int index = first; index <= last; ++index) {
        QAccessibleInterface *item = part(index);
        if (!item)
            continue;
        m_countTold = childIndexOfPart(index);
        QAccessibleEvent created(item, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
        m_countTold = -1;
    }
}

void PAccessibleParts::tell(QWidget *widget, Change change, int first, int last)
{
    auto *parts = dynamic_cast<PAccessibleParts *>(QAccessible::queryAccessibleInterface(widget));
    if (!parts)
        return;
    // The interfaces handed out follow their parts whether or not anything listens now: a test,
    // or a reader that starts later, may hold one. Those of parts that went are told of as they go.
    parts->followParts(change, first, last);
    if (!QAccessible::isActive())
        return;

    // Only what Qt's AT-SPI bridge passes on in signals a reader's client library reads: the
    // children that came, one by one at their own index, and the renamed ones. Not a table's model
    // change (the bridge passes it by) nor a reorder of the children (the bridge tells it in
    // "add" signals of a signature libatspi drops: a reader would hear the old items go and no
    // new ones come). A reset is the removal of every part it held and the insertion of every part
    // there is now.
    switch (change) {
    case Change::inserted:
        parts->announceInserted(first, last);
        break;
    case Change::removed:
        break;
    case Change::changed:
        // Only the parts a reader holds; its questions may hand out more meanwhile.
        for (const int index : parts->m_parts.keys()) {
            if (index < first || index > last)
                continue;
            QAccessibleEvent renamed(widget, QAccessible::NameChanged);
            renamed.setChild(parts->childIndexOfPart(index));
            QAccessible::updateAccessibility(&renamed);
        }
        break;
    case Change::reset:
        parts->announceInserted(0, parts->partCount() - 1);
        // The focused part a reader knew is gone with the rest: tell it of the one now focused.
        if (widget->hasFocus())
            announceFocus(widget);
        break;
    }
}
