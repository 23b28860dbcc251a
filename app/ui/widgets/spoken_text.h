#pragma once

#include <QString>

class QWidget;

// What a screen reader is to say of a text shown on screen or held by a tool tip: the words as they
// show (markup read, not said), without the marks that keep outside text apart on screen, white space
// folded (POutsideText::spoken).
namespace PSpokenText {

QString of(const QString &shownOrRich);

// Gives `widget` its tool tip and, in the spoken form, the same text as its description for
// assistive technology: Qt otherwise hands a tool tip on as it is written (rich text with its
// markup, outside text with its isolating marks).
void setToolTip(QWidget *widget, const QString &toolTip);

} // namespace PSpokenText
