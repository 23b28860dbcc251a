#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class PNavigation;
class ProviderContainer;
class QWidget;

// Asks before deleting the feedback and has feedbackRevisionProvider delete it (which reloads the
// feed and what follows the feedback, even when the screen went meanwhile: a width change swaps the
// page); then, while `screen` is still shown (alive and visible), says so and goes to "/feedback".
// A failure shows an error toast (while `screen` is shown) and reloads nothing.
// Cancelling sends nothing. Never fails itself.
QCoro::Task<void> showFeedbackDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                 QString feedbackId);
