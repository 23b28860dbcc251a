#include "platform/widgets/accessible_name.h"

#include <QWidget>

namespace PAccessibleName {

void setToolTip(QWidget *control, const QString &text)
{
    control->setToolTip(text);
    control->setAccessibleName(text);
}

} // namespace PAccessibleName
