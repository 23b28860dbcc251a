#pragma once

class QToolButton;

// A menu opened from the keyboard starts on its first item, as menus do on every desktop: the
// arrows then go on from there, Enter takes it, and a screen reader says it at once (Qt 6.4's
// AT-SPI bridge lists no pop-up menu among the application's children, so what a reader hears of
// a menu opening is the item that becomes current; a menu opened with nothing current said
// nothing until Down). Opened with the pointer, the menu starts with nothing current, as Qt's do.
// When the menu closes and the button keeps the keyboard (Escape, or a choice that opened nothing),
// a reader is told the focus is back on the button: Qt gives it back without a word, and the
// reader would stay on an item of a menu that is gone.
namespace PKeyboardMenu {

// For the menu `button` has now (QToolButton::setMenu before this).
void install(QToolButton *button);

} // namespace PKeyboardMenu
