#pragma once

#include <QWidget>

namespace PSettingsPendingFocus {

// Enables `control`, or disables it while a settings write is pending, except one that holds its
// window's keyboard focus (the switch just toggled, the row its dialog returns to): disabled, Qt
// would hand the focus on to the window's next enabled control, the navigation, and a screen
// reader would say that instead. The screen ignores such a control until the write is done.
inline void setEnabled(QWidget *control, bool enabled)
{
    QWidget *focus = control->window()->focusWidget();
    control->setEnabled(enabled || (focus && (focus == control || control->isAncestorOf(focus))));
}

} // namespace PSettingsPendingFocus
