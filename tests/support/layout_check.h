#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>

class QLabel;
class QWidget;

// What a person would find wrong with a laid-out screen, checked on every shown widget under a
// root (a window, a page):
// - a label's text does not fit its label: lines cut through below or above (the label holds
//   fewer whole lines than it draws), a line that runs past its side, or a wrapped word longer
//   than the line;
// - a button's text (and icon) does not fit inside its border and padding;
// - a text cut with an ellipsis whose tool tip is not the full text, or that has no tool tip;
// - a growing text view lower than its text;
// - shown text, a button or a flow layout's item lies outside what its parents show: cut off by a
//   parent's edge, or beyond a scroll area's content, where no scrolling brings it;
// - two items of one layout overlap, or two texts (labels, buttons) anywhere share pixels;
// - a scroll area whose content is wider than it shows: the owner scrolls sideways, or the side is cut;
// - a control (a widget that takes a click or the keyboard focus) that a screen reader cannot tell:
//   through QAccessible, as any assistive technology asks, it has no role of a control (a filler,
//   a client area, a panel) or no name it can say (none, or a lone symbol such as "⋮"); the parts
//   a control paints and shows as children of its own (segments, navigation entries) as well;
// - a name or a description a screen reader gets with what is only for the screen: the marks that
//   isolate outside text, or the markup of a rich tool tip.
// Each problem is one line naming the widget (class, object names up the tree, its text) and what
// is wrong. Run it on a settled window (PTestWindow::settled) on the offscreen and on the xcb
// platform: the layout passes and font metrics of a real display can differ.
namespace PLayoutCheck {

QStringList problems(const QWidget *root);

// What a screen reader cannot tell of one control (see above: its role and its name, its painted
// parts' too); empty when it can.
QStringList accessibilityProblems(const QWidget *control);

// The widget as the problems name it: class, object names up the tree, its text, where it lies.
QString describe(const QWidget *widget);

// A role's name as Qt spells it ("RadioButton").
QString roleName(QAccessible::Role role);
// Roles that say nothing of what a control does: a screen reader reads them as a filler, a panel or
// nothing at all.
bool isContainerRole(QAccessible::Role role);
// A name a screen reader can say: some letter or digit, not a lone symbol such as "⋮" or "×".
bool isSpokenName(const QString &name);

// The rectangle a label lays its text out in, as QLabel computes it (its contents less margin and indent).
QRect labelTextRect(const QLabel *label);

// The rows a page's layout test runs in its `_data` function: 1 280 and 400 px wide, English and
// German, in the columns `width` (int) and `language` (a tag).
void addWidthAndLanguageRows();

} // namespace PLayoutCheck

// Fails the test with every problem PLayoutCheck finds under `root`.
#define P_VERIFY_LAYOUT(root)                                                                                          \
    do {                                                                                                               \
        const QStringList layoutProblems = PLayoutCheck::problems(root);                                               \
        QVERIFY2(layoutProblems.isEmpty(), qPrintable(layoutProblems.join(QLatin1Char('\n'))));                        \
    } while (false)
