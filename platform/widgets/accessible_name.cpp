#include "platform/widgets/accessible_name.h"

#include "platform/widgets/atspi_events.h"

#include <QWidget>

namespace PAccessibleName {

void setToolTip(QWidget *control, const QString &text)
{
    // Set only when they change: Qt tells assistive technology of every name set, and a screen
    // calls this at each render.
    if (control->toolTip() != text)
        control->setToolTip(text);
    if (control->accessibleName() != text)
        control->setAccessibleName(text);
}

void setValueDescription(QWidget *control, const QString &value)
{
    if (control->accessibleDescription() == value)
        return;
    control->setAccessibleDescription(value);
    PAtspiEvents::tellDescription(control);
}

} // namespace PAccessibleName
