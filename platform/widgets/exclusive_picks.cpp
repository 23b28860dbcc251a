#include "platform/widgets/exclusive_picks.h"

#include <QAbstractButton>
#include <QButtonGroup>

PExclusivePicks::PExclusivePicks(QButtonGroup *group)
    : QObject(group)
{
    // A press starts a click: what it checks is picked once, by the check, not again by the click.
    connect(group, &QButtonGroup::buttonPressed, this, [this] { m_pickedByPress = nullptr; });
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *button, bool checked) {
        if (!checked || m_showing)
            return;
        m_pickedByPress = button;
        emit picked(button);
    });
    connect(group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *button) {
        const bool pickedAlready = m_pickedByPress == button;
        m_pickedByPress = nullptr;
        // A click on the checked button checks nothing: it picks it again.
        if (!pickedAlready)
            emit picked(button);
    });
}

void PExclusivePicks::showing(const std::function<void()> &show)
{
    const bool before = std::exchange(m_showing, true);
    show();
    m_showing = before;
}
