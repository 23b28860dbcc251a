#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class PNavigation;
class ProviderContainer;
class QWidget;

// Asks before deleting the feedback and has feedbackRevisionProvider delete it (which reloads the
// feed and what follows the feedback, even when the screen went meanwhile: a width change swaps the
// page); then, while `screen` is still shown (alive and visible), says so and goes to "/feedback".
// A failure shows an error toast (while `screen` is shown) and reloads nothing.
// Cancelling sends nothing. Never fails itself.
// `deleted` runs once the feedback is deleted while `screen` is shown, after the toast and before
// the navigation: there the screen moves the keyboard to what stands in the feedback's place.
QCoro::Task<void> showFeedbackDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                 QString feedbackId, std::function<void()> deleted = {});
