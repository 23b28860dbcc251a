#pragma once

#include <QList>

class QAbstractScrollArea;
class QFocusEvent;
class QWidget;

// Where the keyboard goes on a screen whose widgets are made and remade as the state changes:
// Tab follows the order a person reads the screen in, not the order the widgets were made in
// (Qt's focus chain), and a page that comes on screen takes the focus where reading it starts.
namespace PReadingOrder {

// Every widget under `root` (root first) in reading order: a widget, then what its layout holds in
// the layout's order (a grid row by row, a box laid out from its end backwards), then the children
// it places itself, row by row from the top, each row from its start; a scroll area that takes the
// focus itself (a list) comes after what it holds, as its rows show below its header. Windows of their own
// (dialogs, menus) are left out, and so are hidden parts, except those that hold `keep`.
QList<QWidget *> widgets(QWidget *root, const QWidget *keep = nullptr);

// Whether Tab stops at `widget`: it takes the focus by Tab, shows (or will, once its window
// shows), is enabled and hands the focus to no other widget.
bool isStop(const QWidget *widget);

// The stop Tab (`forward`) or Shift+Tab reaches from `from` inside `root`, going round at the
// ends; from a widget outside `root`, the first or the last stop. Null when `root` has none but
// `from`.
QWidget *nextStop(QWidget *root, const QWidget *from, bool forward);

// The stop under `root` that takes the focus when `part` (under `root`) goes: the first one after
// it, else the last one before it; none inside `part` (wherever the order puts it: a list comes
// after the header it holds) and none that holds `part`. Null when there is none.
QWidget *stopBeside(QWidget *root, const QWidget *part);

// Marks `widget` as scrolled by `area` though it stands outside the area's viewport: a list's
// header that stands beside the list, not in it, and moves with its items. What `widget` holds is
// within the reach of `area`'s scrolling.
void setScrolledBy(QWidget *widget, QAbstractScrollArea *area);
// The area that scrolls `widget` from beside it; null for none.
QAbstractScrollArea *scrolledBy(const QWidget *widget);

// Marks `title` as the title of its page: where reading the page starts when it comes before the
// page's first control (a screen reader then says which page this is).
void markTitle(QWidget *title);

// Where reading `page` starts: its first stop, or its title (markTitle) when that comes first.
// Null while it shows neither (a page still loading).
QWidget *landing(QWidget *page);

// Whether the keyboard is on `page` (on it, or on a widget inside it), or on nothing in its window:
// a page that moves the keyboard after something it did (a deletion, an outcome) leaves it alone
// where the owner has gone on elsewhere meanwhile.
bool holdsFocus(const QWidget *page);

// Whether focus comes or goes with the window (another window was active, a dialog or a menu
// closed), not moved within it: a control keeps its keyboard place and ring across it.
bool withTheWindow(const QFocusEvent *event);

// Moves the keyboard focus to `target` as Tab does, and scrolls every scroll area around it so
// that it shows.
void focus(QWidget *target, bool forward);

// Puts the keyboard focus where reading `page` starts. When the page shows nothing to land on yet,
// the page itself holds the focus, waiting, until settleLanding() finds where to land.
void landFocus(QWidget *page);

// Called by a screen that has changed what it shows: when the focus waits on a page that holds
// `screen` (landFocus), it lands where reading that page starts now.
void settleLanding(QWidget *screen);

} // namespace PReadingOrder
