#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class PNavigation;
class ProviderContainer;
class QWidget;

// Asks before deleting the summary and has aiSummariesRevisionProvider delete it in the current
// restaurant (which reloads the insights list, that summary's detail and the dashboard); then, while
// `screen` is still shown, says so and goes to "/insights". A failure is told by an error toast
// (while `screen` is there) and reloads nothing.
// Cancelling does nothing. Never fails itself.
QCoro::Task<void> showSummaryDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                QString summaryId);
