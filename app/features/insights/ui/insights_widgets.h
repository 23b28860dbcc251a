#pragma once

#include "app/ui/design/app_icons.h"

#include <QString>

class QLabel;
class QWidget;

// Small pieces the insights list and the summary view share.
namespace PInsightsWidgets {

// A tinted pill with a 16 px icon and short bold text in the primary colour (a summary's figures).
QWidget *iconChip(PAppIcons::Kind icon, const QString &text, QWidget *parent);
// A label for outside text: plain text, wrapped.
QLabel *plainLabel(const QString &text, QWidget *parent);
// A widget whose children flow in rows, `spacing` apart.
QWidget *flowBox(int spacing, QWidget *parent);
// Takes a replaced part off the screen and deletes it once control is back in the event loop: a
// render may run inside a style or language change that still walks over the old part.
void retire(QWidget *widget);

} // namespace PInsightsWidgets
