/*
 * Gives PDisclosureButton an accessible interface that answers as a push button with an added
 * expandable state, installed through PAccessibleFactory when a button is built. Name and
 * accelerator come from the accessible name or from the button text, with its mnemonic found by
 * mnemonicIndex and stripped by withoutMnemonic. setExpanded stores the state and, only while
 * accessibility is active, sends a Qt state-change event and a PAtspiEvents notice; state() then
 * answers from isExpanded().
 */
#include "platform/widgets/disclosure_button.h"

#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/atspi_events.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>

namespace {

// The index of the mnemonic's "&" in a button's text ("&&" is a plain "&"); -1 for none.
qsizetype mnemonicIndex(const QString &text)
{
    // Each "&&" pair is skipped by jumping past it, and a trailing lone "&" ends the loop. In
    // "A&&B&C" the pair at 1 is skipped and 4 is returned.
    for (qsizetype at = text.indexOf(u'&'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'&', at)) {
        if (text.at(at + 1) != u'&')
            return at;
        at += 2;
    }
    return -1;
}

// A push button's text as said: without the mnemonic's mark, "&&" as "&".
QString withoutMnemonic(const QString &text)
{
    QString plain = text;
    // The mark is removed first, then pairs are collapsed: "A&&B&C" becomes "A&&BC", then "A&BC".
    if (const qsizetype at = mnemonicIndex(plain); at >= 0)
        plain.remove(at, 1);
    return plain.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// What Qt tells of a plain push button, and the expandable state with it.
class DisclosureButtonAccessible : public QAccessibleWidget
{
public:
    explicit DisclosureButtonAccessible(PDisclosureButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text type) const override
    {
        QString text;
        if (type == QAccessible::Name) {
            text = widget()->accessibleName();
            // An explicit accessible name wins over the text; PCollapsibleSection sets one equal
            // to its title.
            if (text.isEmpty())
                text = withoutMnemonic(button()->text());
        } else if (type == QAccessible::Accelerator) {
            // A default button's accelerator is Enter; otherwise it is Alt with the character
            // after the mnemonic mark, so "&Open" gives Alt and O.
            if (button()->isDefault())
                text = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
            else if (const qsizetype at = mnemonicIndex(button()->text()); at >= 0)
                text = QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + button()->text().at(at + 1);
        }
        // An empty result falls back to QAccessibleWidget's answer.
        return text.isEmpty() ? QAccessibleWidget::text(type) : text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        state.defaultButton = button()->isDefault();
        state.expandable = true;
        state.expanded = button()->isExpanded();
        // Both flags are set, exactly one of them true, so a reader gets an explicit state either
        // way.
        state.collapsed = !button()->isExpanded();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // Press is offered only while the button is enabled, matching doAction, which ignores
        // every action on a disabled button.
        if (widget()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (!widget()->isEnabled())
            return;
        // animateClick shows the press and emits clicked() as a user click does, so the owner's
        // toggle runs.
        if (actionName == pressAction())
            button()->animateClick();
        else
            QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction())
            return {button()->shortcut().toString()};
        return {};
    }

private:
    PDisclosureButton *button() const { return static_cast<PDisclosureButton *>(widget()); }
};

} // namespace

PDisclosureButton::PDisclosureButton(QWidget *parent)
    : PDisclosureButton(QString(), parent)
{
}

PDisclosureButton::PDisclosureButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    PAccessibleFactory::install<PDisclosureButton, DisclosureButtonAccessible>();
}

void PDisclosureButton::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    // The state is stored even with no reader active; only the notification is skipped.
    if (!QAccessible::isActive())
        return;
    // Both flags are marked as changed, since one flip changes each of them.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    PAtspiEvents::tellExpanded(this);
}
