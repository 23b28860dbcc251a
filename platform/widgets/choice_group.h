#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class PExclusivePicks;
class QAbstractButton;
class QButtonGroup;

// One choice among several buttons (chips) in rows that wrap, as radio buttons in a QButtonGroup:
// exactly one is chosen, or none while what the screen shows holds none of them. Assistive
// technology sees a group, named by its heading (setAccessibleName, or a label beside it whose
// buddy it is), holding radio buttons. Tab stops once in the group, at the chosen button where it
// shows and is enabled, else at the first that is; the arrows move the choice from there to the
// next or the previous button in the group's order, round at the ends, also where the rows wrap
// (Home and End to the first and the last), passing over buttons hidden or disabled, and Space
// picks the button the keyboard is on.
//
// The owner's pick is told by picked() (and the button's action given to addButton), as
// PExclusivePicks tells it: a click, a key, assistive technology's action ("Toggle", which checks
// the button without a click), or click() and setChecked() in code; a click on the chosen button
// picks it again. The choice shown follows setChosen(), which the screen calls from its state:
// that is no pick, so a screen that renders from the state it asked for hears nothing back.
class PChoiceGroup : public QWidget
{
    Q_OBJECT

public:
    explicit PChoiceGroup(QWidget *parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~PChoiceGroup() override;

    // Takes `button` into the group, after the others: checkable and exclusive with them. `onPick`
    // runs on each pick of it.
    void addButton(QAbstractButton *button, std::function<void()> onPick = {});
    // Lets `button` go from the group and its rows; it stays the caller's.
    void removeButton(QAbstractButton *button);
    QList<QAbstractButton *> buttons() const { return m_buttons; }
    // Shows the buttons in this order, on screen and for the keyboard.
    void setOrder(const QList<QAbstractButton *> &buttons);

    // Shows `button` (one of the group's), or none, as chosen.
    void setChosen(QAbstractButton *button);
    QAbstractButton *chosen() const;
    // Where Tab stops in the group; null while no button can take the keyboard.
    QAbstractButton *stop() const { return m_stop; }

signals:
    void picked(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isAvailable(const QAbstractButton *button) const;
    void updateStops();
    void reindex();
    void pick(QAbstractButton *button);

    QButtonGroup *m_group;
    PExclusivePicks *m_picks;
    QList<QAbstractButton *> m_buttons;
    // Each button's place in m_buttons.
    QHash<const QAbstractButton *, qsizetype> m_index;
    QHash<const QAbstractButton *, std::function<void()>> m_actions;
    // One of m_buttons or null: cleared where a button leaves (removeButton, its destruction).
    QAbstractButton *m_stop = nullptr;
    int m_nextId = 0;
};
