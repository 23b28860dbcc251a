#pragma once

#include <QString>

class QWidget;

// Names for assistive technology where Qt finds none by itself.
namespace PAccessibleName {

// Gives a control that shows no text of its own (an icon button) its tool tip and the same text as
// its accessible name: a screen reader says the name, a pointer shows the tool tip. Qt reads a
// button's name from its text only and a tool tip as the description.
void setToolTip(QWidget *control, const QString &text);

// Gives a control that shows a value beside its name (a settings row's value, a chosen time) that
// value as its description, which a screen reader says after the control when it takes the focus;
// a new value is told with its text (PAtspiEvents::tellDescription), so a reader on the control
// hears it when it changes.
void setValueDescription(QWidget *control, const QString &value);

} // namespace PAccessibleName
