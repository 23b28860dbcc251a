#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QButtonGroup;

// The owner's picks among the buttons of an exclusive QButtonGroup (radio buttons, chips), however
// they come: a click, a key, the action assistive technology offers for a checkable button
// ("Toggle", which checks it without a click), click() or setChecked() in code. A click on the
// checked button picks it again; checking it otherwise does not (a radio button stays checked).
// What the screen shows from its state, inside showing(), is no pick: a screen that renders from
// the state it asked for hears nothing back.
class PExclusivePicks : public QObject
{
    Q_OBJECT

public:
    // Follows `group`, whose child it becomes.
    explicit PExclusivePicks(QButtonGroup *group);

    // Runs `show`, which checks or unchecks buttons from the screen's state.
    void showing(const std::function<void()> &show);

signals:
    void picked(QAbstractButton *button);

private:
    bool m_showing = false;
    // The button a click (pressed, then checked) picked already: its clicked() is no second pick.
    QPointer<QAbstractButton> m_pickedByPress;
};
