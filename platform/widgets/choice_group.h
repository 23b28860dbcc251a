#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// One choice among several buttons (chips) in rows that wrap, as radio buttons in a QButtonGroup:
// exactly one is chosen, or none while what the screen shows holds none of them. Assistive
// technology sees a group, named by its heading (setAccessibleName, or a label beside it whose
// buddy it is), holding radio buttons. Tab stops once in the group, at the chosen button (the
// first while none is); the arrows move the choice from there to the next or the previous button
// in the group's order, round at the ends, also where the rows wrap (Home and End to the first
// and the last), and Space picks the button the keyboard is on. A pick by the owner, by the
// pointer or the keyboard, is told by the button's own clicked signal; the choice shown follows
// setChosen, which the screen calls from its state.
class PChoiceGroup : public QWidget
{
    Q_OBJECT

public:
    explicit PChoiceGroup(QWidget *parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);

    // Takes `button` into the group, after the others: checkable and exclusive with them.
    void addButton(QAbstractButton *button);
    // Lets `button` go from the group and its rows; it stays the caller's.
    void removeButton(QAbstractButton *button);
    QList<QAbstractButton *> buttons() const { return m_buttons; }
    // Shows the buttons in this order, on screen and for the keyboard.
    void setOrder(const QList<QAbstractButton *> &buttons);

    // Chooses `button` (one of the group's), or none.
    void setChosen(QAbstractButton *button);
    QAbstractButton *chosen() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateStops();
    // Moves the keyboard and the choice to the button `step` places from `from` (round at the ends).
    void step(QAbstractButton *from, int step);

    QButtonGroup *m_group;
    QList<QAbstractButton *> m_buttons;
};
