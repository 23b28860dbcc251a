#include "app/features/feedback/ui/feedback_delete.h"

#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/open_dialog.h"
#include "app/ui/widgets/screen.h"

#include <QPointer>

QCoro::Task<void> showFeedbackDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                 QString feedbackId, std::function<void()> deleted)
{
    const QPointer<QWidget> caller(screen);
    // Everything needed afterwards is taken now: the screen may be gone by then.
    const QString failedText = PFeedbackStrings::tr(PFeedbackStrings::deleteFeedbackFailed, screen);
    const QString deletedText = PFeedbackStrings::tr(PFeedbackStrings::deleteFeedbackSuccess, screen);
    const std::shared_ptr<PMessageToast> toast = container.read(messageToastProvider);
    const PConfirmDialog::Texts texts{PFeedbackStrings::tr(PFeedbackStrings::deleteFeedbackDialogTitle, screen),
                                      {PFeedbackStrings::tr(PFeedbackStrings::deleteFeedbackDialogMessage, screen)},
                                      PGeneralStrings::tr(PGeneralStrings::cancel, screen),
                                      PGeneralStrings::tr(PGeneralStrings::delete_, screen)};
    auto *dialog = new PConfirmDialog(texts, QStringLiteral("feedbackDeleteConfirm"), true, screen);
    auto asking = openDialogForResult(dialog, &PConfirmDialog::confirmed);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // A screen that went (or is on its way out: hidden by a navigation) no longer speaks.
    const auto shown = [&caller] { return caller && caller->isVisible(); };
    if (!confirmed.value_or(false) || !shown())
        co_return;

    // The notifier reloads the feed and announces the change, even when this screen went meanwhile.
    POwnerAction::starts();
    auto deleting = container.notifier(feedbackRevisionProvider).deleteFeedback(feedbackId);
    auto run = PScreenAction::runWhileShown(caller, container, std::move(deleting), PScreenAction::writeMessageOr(failedText),
                                            QString());
    const PScreenActionResult removed = co_await std::move(run);
    if (!removed.succeeded() || !shown())
        co_return;
    // Said first, then the keyboard moves: a screen reader speaks the notification and then where
    // the keyboard landed (a focus told before it would be cut off by it, one told long after it
    // would cut it off).
    toast->showSuccess(caller, deletedText);
    if (deleted)
        deleted();
    if (!shown())
        co_return;
    navigation.go(QStringLiteral("/feedback"));
}
