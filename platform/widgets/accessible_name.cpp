#include "platform/widgets/accessible_name.h"

#include "platform/widgets/atspi_events.h"

#include <QWidget>

namespace PAccessibleName {

void setToolTip(QWidget *control, const QString &text)
{
    control->setToolTip(text);
    // Qt tells every call as a new name, changed or not; a render calls this each time.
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
