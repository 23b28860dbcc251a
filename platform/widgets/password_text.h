#pragma once

#include <QChar>

class QWidget;

// What assistive technology hears of a password field's text: a bullet for each character, in every
// event, whatever made the change.
//
// Qt's line control tells each edit with its characters (typed, pasted, dropped, set, deleted), in
// password echo mode too, and Qt's platform bridge hands them on to screen readers as they are.
// install() puts one accessibility update handler in front of the bridge for the whole process: a
// text event (inserted, removed, updated) or a value change of an object whose interface is a
// password text (`passwordEdit` in its state: a QLineEdit in a hiding echo mode, a field of our own
// that stays one while its text shows) goes on as the same event with the same positions and a bullet
// for each character; of a QLineEdit in NoEcho mode, which shows not even the length, nothing goes on.
// Every other event goes on untouched.
namespace PPasswordText {

// The character that stands for each character of `field`'s text: the bullet its style draws ("●"
// where the font has it). Without a widget, "●".
QChar bullet(const QWidget *field);

// Installs the handler in front of the update handler installed now (none: Qt's platform bridge),
// to which it hands every event on; nothing while it is in front already. A password field's
// constructor calls it.
void install();

// Takes the handler out again and reinstates the one it stood in front of; whether it was in
// front. A recorder of what reaches the bridge (a test's) takes it out, installs itself and
// installs it again, so that it records what a screen reader would get.
bool remove();

} // namespace PPasswordText
