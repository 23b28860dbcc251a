#pragma once

#include <QString>

class QLabel;
class QScrollArea;
class QWidget;

// Small building blocks of screens that show outside text (guest comments, AI answers).
namespace PPlainWidgets {

// A label for outside text: plain text, wrapped.
QLabel *plainLabel(const QString &text, QWidget *parent);
// A label for an outside name (a table's label, a topic, a headline): its first line, cut to
// POutsideText::nameLimit, wrapped to the label's width on at most `maxLines` lines, anywhere in a
// word wider than the label, the last line ending in "…" when it does not all fit (PElidedLabel).
QLabel *nameLabel(const QString &name, int maxLines, QWidget *parent);
// A widget whose children flow in rows, `spacing` apart.
QWidget *flowBox(int spacing, QWidget *parent);
// What shows behind a scrolled column.
enum class ScrollBackground {
    // The page's own background: the column has none of its own.
    page,
    // The scroll area's base colour (a list in a dialog).
    base,
};
// A column that scrolls up and down: `content` as wide as the scroll area, no frame, no sideways
// scrolling. It is no stop for Tab itself (a screen reader would find a nameless pane): the
// controls it holds are, and it scrolls to the one the keyboard reaches.
QScrollArea *scrollColumn(QWidget *content, QWidget *parent, ScrollBackground background = ScrollBackground::page);
// Takes a replaced part off the screen and deletes it once control is back in the event loop: a
// render may run inside a style or language change that still walks over the old part. The
// keyboard focus the part holds goes to the control beside it (the next one the owner would reach
// with Tab, else the one before it), so it stays where the part was.
void retire(QWidget *widget);

} // namespace PPlainWidgets
