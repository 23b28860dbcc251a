#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class PNavigation;
class ProviderContainer;
class QWidget;

// Asks before deleting the summary and has aiSummariesRevisionProvider delete it in the current
// restaurant (which reloads the insights list, that summary's detail and the dashboard); then, while
// `screen` is still shown, says so and goes to "/insights". A failure is told by an error toast
// (while `screen` is there) and reloads nothing.
// Cancelling does nothing. Never fails itself.
// `deleted` runs once the summary is deleted while `screen` is still there, before the
// toast and the navigation: there the screen moves the keyboard to what stands in the summary's
// place.
QCoro::Task<void> showSummaryDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                QString summaryId, std::function<void()> deleted = {});
