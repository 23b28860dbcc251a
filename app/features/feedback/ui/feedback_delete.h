#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class PNavigation;
class ProviderContainer;
class QWidget;

// Asks before deleting the feedback, deletes it and reloads the feed and the AI summaries; then,
// while `screen` is still shown (alive and visible), says so and goes to "/feedback". The reloads
// run even when the screen went meanwhile (a width change swaps the page), so the deleted row never
// stays listed. A failure shows an error toast (while `screen` is shown) and reloads nothing.
// Cancelling sends nothing. Never fails itself.
QCoro::Task<void> showFeedbackDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                 QString feedbackId);
