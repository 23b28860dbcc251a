#pragma once

#include "app/ui/design/app_icons.h"
#include "app/ui/widgets/plain_widgets.h"

#include <QString>

class QLabel;
class QWidget;

// Small pieces the insights list and the summary view share.
namespace PInsightsWidgets {

// A tinted pill with a 16 px icon and short bold text in the primary colour (a summary's figures).
QWidget *iconChip(PAppIcons::Kind icon, const QString &text, QWidget *parent);
using PPlainWidgets::flowBox;
using PPlainWidgets::plainLabel;
using PPlainWidgets::retire;

} // namespace PInsightsWidgets
