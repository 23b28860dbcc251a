#include "tests/support/keyboard_walk.h"

#include "tests/support/layout_check.h"
#include "tests/support/test_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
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

// Whether the keyboard reaches `control` from the stops of the ring.
bool reached(const QWidget *control, const QSet<const QWidget *> &stops)
{
    if (stops.contains(control) || (control->focusProxy() && stops.contains(control->focusProxy())))
        return true;
    // A text that stands for its control (a check box's sentence) and works it.
    if (const auto *label = qobject_cast<const QLabel *>(control); label && label->buddy() && stops.contains(label->buddy()))
        return true;
    // Inside a stop that works it (a list's viewport, a field's own buttons).
    for (const QWidget *parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        if (stops.contains(parent))
            return true;
    }
    // A button of a group: the arrows reach it from the group's stop.
    if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
        if (const QButtonGroup *group = button->group()) {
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
                                       .arg(forward ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab"),
                                            previous ? PLayoutCheck::describe(previous) : QStringLiteral("nothing")));
            break;
        }
        const QString key = stopKey(next);
        if (!result.keys.isEmpty() && key == result.keys.last()) {
            if (++unchanged > 20) {
                result.problems.append(QStringLiteral("Tab does not leave ") + PLayoutCheck::describe(next));
                break;
            }
            continue;
        }
        unchanged = 0;
        if (next == start && key == startKey)
            break;
        if (result.holds(next, key)) {
            result.problems.append(QStringLiteral("Tab comes back to ") + PLayoutCheck::describe(next)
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
            const auto told = [](const QString &key) { return key.section(u'|', 1).replace(u'|', u", "_qs); };
            found.append(QStringLiteral("Shift+Tab from %1 reaches %2 (%3), not %4")
                             .arg(from,
                                  at < backward.stops.size() ? PLayoutCheck::describe(backward.stops.at(at)) : QStringLiteral("the start"),
                                  at < backward.keys.size() ? told(backward.keys.at(at)) : QString(),
                                  at < expected.size() ? told(expected.at(at)) : QStringLiteral("the start")));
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
