#include "tests/support/keyboard_walk.h"

#include "tests/support/layout_check.h"
#include "tests/support/test_window.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QWidget>
#include <QWindow>

namespace PKeyboardWalk {

namespace {

// More stops than any screen has: a walk that goes on longer never comes round.
constexpr int maximumStops = 600;

// A key as a person presses it: what it sets off (a scroll that shows more cards, a layout) runs
// before the next one.
QWidget *pressTab(QWidget *window, bool forward)
{
    if (forward)
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    else
        QTest::keyClick(window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    PTestWindow::layOut();
    return QApplication::focusWidget();
}

// What the keyboard is on inside `widget` as assistive technology hears it: its focused part where
// it paints parts of its own, else itself.
QAccessibleInterface *focusedInterface(QWidget *widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    if (!interface)
        return nullptr;
    if (QAccessibleInterface *part = interface->focusChild(); part && part != interface)
        return part;
    return interface;
}

// A control the pointer works: a button, a widget showing the pointing hand, a text with links, or
// one that takes the focus by Tab (a field, a slider). Text that only takes a click to be selected
// is none.
bool isPointerControl(const QWidget *widget)
{
    if (!widget->isVisible() || !widget->isEnabled() || widget->size().isEmpty()
        || widget->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    const auto *label = qobject_cast<const QLabel *>(widget);
    const bool links = label && label->textFormat() != Qt::PlainText && label->text().contains(QLatin1String("href"))
                       && label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse);
    return qobject_cast<const QAbstractButton *>(widget) || links
           || (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor)
           || (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Whether `stop` works `control`, a widget inside it, with keys of its own: a list's or a text
// view's surface (its viewport, where the items are painted) and its scroll bars, which its arrows
// and page keys move; a button a text field holds that takes no focus itself (a line edit's clear
// button), whose work the field's keys do. A widget placed inside a viewport (a header over a
// list's items, a status) is a control of its own: the list's keys do not reach it.
bool worksInside(const QWidget *stop, const QWidget *control)
{
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(stop)) {
        if (control == area->viewport())
            return true;
        for (const QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            if (bar && (control == bar || bar->isAncestorOf(control)))
                return true;
        }
        return false;
    }
    const bool field = qobject_cast<const QLineEdit *>(stop) || qobject_cast<const QAbstractSpinBox *>(stop)
                       || qobject_cast<const QComboBox *>(stop);
    return field && control->parentWidget() == stop && qobject_cast<const QAbstractButton *>(control)
           && control->focusPolicy() == Qt::NoFocus;
}

// Whether the keyboard reaches `control` from the stops of the ring.
bool reached(const QWidget *control, const QSet<const QWidget *> &stops)
{
    if (stops.contains(control) || (control->focusProxy() && stops.contains(control->focusProxy())))
        return true;
    // A text that stands for its control (a check box's sentence) and works it.
    if (const auto *label = qobject_cast<const QLabel *>(control); label && label->buddy() && stops.contains(label->buddy()))
        return true;
    // Inside a stop that works it (a list's items, a field's own button); being inside a stop is
    // not enough.
    for (const QWidget *parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        if (stops.contains(parent) && worksInside(parent, control))
            return true;
    }
    // A button of an exclusive group: the arrows reach it from the group's stop.
    if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
        const QButtonGroup *group = button->group();
        if (group && group->exclusive()) {
            const QList<QAbstractButton *> members = group->buttons();
            return std::any_of(members.begin(), members.end(), [&stops](const QAbstractButton *b) { return stops.contains(b); });
        }
    }
    return false;
}

} // namespace

QString spokenFocus(QWidget *window)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || focused->window() != window)
        return QString();
    QAccessibleInterface *interface = focusedInterface(focused);
    if (!interface)
        return QString();
    return PLayoutCheck::roleName(interface->role()) + QStringLiteral(" \"") + interface->text(QAccessible::Name) + QLatin1Char('"');
}

QString focusProblem(QWidget *window)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return QStringLiteral("the keyboard focus is nowhere");
    if (focused->window() != window)
        return QStringLiteral("the keyboard focus is outside the window, on ") + PLayoutCheck::describe(focused);
    QAccessibleInterface *interface = focusedInterface(focused);
    if (!interface)
        return PLayoutCheck::describe(focused) + QStringLiteral(" has the focus, and a screen reader does not find it");
    const QAccessible::Role role = interface->role();
    const QString name = interface->text(QAccessible::Name);
    if (!PLayoutCheck::isSpokenName(name))
        return PLayoutCheck::describe(focused) + QStringLiteral(" has the focus, and a screen reader finds its %1 without a name")
            .arg(PLayoutCheck::roleName(role));
    if (PLayoutCheck::isContainerRole(role))
        return PLayoutCheck::describe(focused) + QStringLiteral(" has the focus, and a screen reader finds it as %1 \"%2\"")
            .arg(PLayoutCheck::roleName(role), name);
    return QString();
}

namespace {

// What a stop is to a person: the control (its kind and names up the tree) and what a screen
// reader says of it. A card that a grid keeping only the cards in view reuses for another table is
// another stop; the same table's card made anew is the same stop.
QString stopKey(QWidget *widget)
{
    QString key = QString::fromLatin1(widget->metaObject()->className());
    int named = 0;
    for (const QWidget *w = widget; w && named < 3; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) {
            key += u'/' + w->objectName();
            ++named;
        }
    }
    if (QAccessibleInterface *interface = focusedInterface(widget))
        key += u'|' + interface->text(QAccessible::Name) + u'|' + interface->text(QAccessible::Description);
    return key;
}

struct Walk
{
    QList<QWidget *> stops;
    QStringList keys;
    QStringList problems;
    // A stop seen already: the same widget telling the same.
    bool holds(QWidget *widget, const QString &key) const
    {
        for (qsizetype i = 0; i < stops.size(); ++i) {
            if (stops.at(i) == widget && keys.at(i) == key)
                return true;
        }
        return false;
    }
};

// Presses Tab (or Shift+Tab) from the focus until it comes back to where it started. A widget
// that holds stops of its own (a text's links) keeps the focus for a few presses: counted once.
Walk walk(QWidget *window, bool forward)
{
    Walk result;
    const QString keyName = forward ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab");
    QWidget *start = QApplication::focusWidget();
    const QString startKey = start ? stopKey(start) : QString();
    int unchanged = 0;
    for (int i = 0;; ++i) {
        if (i == maximumStops) {
            result.problems.append(QStringLiteral("Tab does not come round in %1 stops").arg(maximumStops));
            break;
        }
        QWidget *previous = QApplication::focusWidget();
        QWidget *next = pressTab(window, forward);
        if (!next || next->window() != window) {
            result.problems.append(QStringLiteral("%1 from %2 leaves the window")
                                       .arg(keyName, previous ? PLayoutCheck::describe(previous) : QStringLiteral("nothing")));
            break;
        }
        const QString key = stopKey(next);
        if (!result.keys.isEmpty() && key == result.keys.last()) {
            if (++unchanged > 20) {
                result.problems.append(keyName + QStringLiteral(" does not leave ") + PLayoutCheck::describe(next));
                break;
            }
            continue;
        }
        unchanged = 0;
        if (next == start && key == startKey)
            break;
        if (result.holds(next, key)) {
            result.problems.append(keyName + QStringLiteral(" comes back to ") + PLayoutCheck::describe(next)
                                   + QStringLiteral(" before the ring is round"));
            break;
        }
        result.stops.append(next);
        result.keys.append(key);
    }
    return result;
}

} // namespace

QList<QWidget *> ring(QWidget *window)
{
    // From the first stop after the focus, once round.
    QWidget *first = pressTab(window, true);
    if (!first)
        return {};
    QList<QWidget *> stops{first};
    stops.append(walk(window, true).stops);
    return stops;
}

QStringList problems(QWidget *window)
{
    QStringList found;
    QWidget *start = QApplication::focusWidget();
    QWidget *first = pressTab(window, true);
    if (!first || first->window() != window)
        return {QStringLiteral("Tab takes the focus nowhere in the window")};

    // Once round from the first stop: the ring is that stop and the ones Tab passes.
    Walk forward = walk(window, true);
    found.append(forward.problems);
    QList<QWidget *> stops{first};
    stops.append(forward.stops);
    QStringList keys{stopKey(first)};
    keys.append(forward.keys);

    // Every stop as a screen reader tells it (the part the keyboard is on included).
    for (QWidget *stop : std::as_const(stops)) {
        found.append(PLayoutCheck::accessibilityProblems(stop));
        if (stop->isVisible() && stop->window() == window) {
            stop->setFocus(Qt::TabFocusReason);
            const QString focus = focusProblem(window);
            if (!focus.isEmpty())
                found.append(focus);
        }
    }

    // Shift+Tab retraces the ring.
    if (found.isEmpty()) {
        first->setFocus(Qt::TabFocusReason);
        PTestWindow::layOut();
        const Walk backward = walk(window, false);
        found.append(backward.problems);
        QStringList expected = keys.mid(1);
        std::reverse(expected.begin(), expected.end());
        if (backward.problems.isEmpty() && backward.keys != expected) {
            qsizetype at = 0;
            while (at < expected.size() && at < backward.keys.size() && expected.at(at) == backward.keys.at(at))
                ++at;
            const QString from = at == 0 ? PLayoutCheck::describe(first) : PLayoutCheck::describe(backward.stops.at(at - 1));
            // What a screen reader says of a stop: its name and description.
            const auto told = [](const QString &key) {
                QStringList said = key.split(u'|').mid(1);
                said.removeAll(QString());
                return said.join(u", "_qs);
            };
            const QString start = QStringLiteral("the stop it began at");
            const QString reached = at < backward.stops.size()
                                        ? PLayoutCheck::describe(backward.stops.at(at)) + QStringLiteral(" (") + told(backward.keys.at(at)) + u')'
                                        : start;
            found.append(QStringLiteral("Shift+Tab from %1 reaches %2, not %3")
                             .arg(from, reached, at < expected.size() ? told(expected.at(at)) : start));
        }
    }

    // Every control the pointer works, reached by the keyboard (as a stop or as what the stop was
    // when a grid reused its widget).
    const QSet<const QWidget *> reachable(stops.cbegin(), stops.cend());
    const QSet<QString> reachedKeys(keys.cbegin(), keys.cend());
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->window() != window || !isPointerControl(widget) || reached(widget, reachable)
            || reachedKeys.contains(stopKey(widget)))
            continue;
        found.append(PLayoutCheck::describe(widget) + QStringLiteral(": the pointer works it, the keyboard does not reach it"));
    }

    if (start)
        start->setFocus(Qt::OtherFocusReason);
    found.removeDuplicates();
    return found;
}

} // namespace PKeyboardWalk
