#pragma once

#include <QComboBox>

// A read-only QComboBox that a screen reader hears with its value, when it takes the focus and when
// the value changes, as it hears a GTK combo box. With Qt 6.4's AT-SPI bridge a stock combo box
// gives neither: Orca reads a combo box's value from its selected item (the bridge has no selection
// interface) or from its text (the stock interface has none), and hears a change only as a new
// selected item. Its interface answers all that Qt's interface of a combo box answers (role, name,
// value, states, the list as its child, the actions) and adds the current text as a text
// interface; a change of the current item while the combo box has the focus and its list is
// closed puts a reader's focus on that item in the list, as a GTK combo box's selection does, so
// the new value is said at once (the popup list, while open, has the focus itself).
class PComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit PComboBox(QWidget *parent = nullptr);

private:
    // Puts a reader's focus on the current item while the combo box has the keyboard and its list
    // is closed.
    void tellCurrentItem();
};
