#pragma once

#include <QString>

#include <exception>
#include <functional>

class QToolButton;
class QWidget;

// The states the insights screens share: a centred progress circle, the error panel with "Try
// Again", the not-found card, and the delete button.
namespace PInsightsStateViews {

QWidget *loading(QWidget *parent);
// The error panel of a failed load; `retry` invalidates what failed.
QWidget *loadError(QWidget *context, const std::exception_ptr &error, std::function<void()> retry);
// "This summary could not be found." on a card.
QWidget *notFound(QWidget *context);
// The outlined delete icon in the error colour with the "Delete summary" tooltip.
QToolButton *deleteButton(QWidget *context);

} // namespace PInsightsStateViews
