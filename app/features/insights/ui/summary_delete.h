#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class PNavigation;
class ProviderContainer;
class QWidget;

// Asks before deleting the summary, deletes it in the current restaurant and reloads the insights
// list and that summary's detail; then, while `screen` is still shown, says so and goes to
// "/insights". A failure is told by an error toast (while `screen` is there) and reloads nothing.
// Cancelling does nothing. Never fails itself.
QCoro::Task<void> showSummaryDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                QString summaryId);
