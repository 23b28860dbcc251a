#pragma once

#include <QPushButton>

// A push button that opens and closes a section of the page (a filter panel, a group of options):
// a QPushButton in every way, and a screen reader hears that it opens something and whether that is
// open. Its interface answers what Qt's interface of a plain push button answers (role, name,
// accelerator, states, the press action and its key binding), and is expandable, and expanded or
// collapsed as setExpanded() says; a change of it is told as a state change (through PAtspiEvents,
// since Qt 6.4's AT-SPI bridge passes on none of these states), which Orca speaks ("expanded",
// "collapsed") while the button has the focus, as it speaks a GTK expander's.
//
// The button only says the state: what opens and closes, and when, is its owner's to decide
// (usually on clicked()), as is setting the state from what shows.
class PDisclosureButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PDisclosureButton(QWidget *parent = nullptr);
    explicit PDisclosureButton(const QString &text, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    // Tells assistive technology when the state changes.
    void setExpanded(bool expanded);

private:
    bool m_expanded = false;
};
