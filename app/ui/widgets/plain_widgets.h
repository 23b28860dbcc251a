#pragma once

#include <QString>

class QLabel;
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
// Takes a replaced part off the screen and deletes it once control is back in the event loop: a
// render may run inside a style or language change that still walks over the old part. The
// keyboard focus the part holds goes to its parent, so it stays on the screen.
void retire(QWidget *widget);

} // namespace PPlainWidgets
