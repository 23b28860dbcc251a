#pragma once

#include <QString>

class QWidget;

// The text of a back arrow (its tool tip, and its name for screen readers): the widget toolkit's
// word for a back button in the interface language of `context`.
namespace PBackText {

QString of(const QWidget *context);

} // namespace PBackText
