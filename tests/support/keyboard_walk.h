#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

class QWidget;

// What a person who works with the keyboard alone, and hears the screen through a screen reader,
// meets on a shown window: Tab goes once round the ring of stops and Shift+Tab back the same way.
// A problem is
// - a stop a screen reader cannot tell: no role of a control or no name with a letter or digit
//   (for a widget that paints its parts, the part the keyboard is on);
// - Tab that does not leave a stop (a keyboard trap), or focus that leaves the window;
// - Shift+Tab that does not retrace the ring;
// - a control the pointer works (a button, a widget with the pointing hand, a field) that the
//   keyboard does not reach: neither a stop nor a button the arrows reach from its group's stop,
//   nor a part of a stop that works it with keys of its own (a list's items, a field's own
//   button). Lying inside a stop is not enough: a button in a list's header is a stop itself;
// - the keyboard focus on something a screen reader cannot name (after a page change).
// Each problem is one line naming the widget (PLayoutCheck::describe).
namespace PKeyboardWalk {

// The stops in the order Tab reaches them, starting after the focus widget, once round.
QList<QWidget *> ring(QWidget *window);

// Walks the ring forwards and back and checks it as above. Leaves the focus where Tab found it.
QStringList problems(QWidget *window);

// The focus widget's problem for a screen reader (none, outside the window, nameless, no role of
// a control or of a text), or empty.
QString focusProblem(QWidget *window);

// What a screen reader says of the focus widget: its role and name ("Button \"Login\"").
QString spokenFocus(QWidget *window);

} // namespace PKeyboardWalk

// Fails the test with every problem of the window's Tab ring.
#define P_VERIFY_KEYBOARD(window)                                                                                      \
    do {                                                                                                               \
        const QStringList keyboardProblems = PKeyboardWalk::problems(window);                                          \
        QVERIFY2(keyboardProblems.isEmpty(), qPrintable(keyboardProblems.join(QLatin1Char('\n'))));                    \
    } while (false)

// Fails the test when the keyboard focus is not on something a screen reader names.
#define P_VERIFY_FOCUS_NAMED(window)                                                                                   \
    do {                                                                                                               \
        const QString focusFault = PKeyboardWalk::focusProblem(window);                                                \
        QVERIFY2(focusFault.isEmpty(), qPrintable(focusFault));                                                        \
    } while (false)
