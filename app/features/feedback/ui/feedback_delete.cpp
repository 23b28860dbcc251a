#include "app/features/feedback/ui/feedback_delete.h"

#include "app/features/feedback/data/feedback_repository.h"
#include "app/features/feedback/data/feedback_repository_providers.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/open_dialog.h"
#include "app/ui/widgets/screen.h"

#include <QPointer>

QCoro::Task<void> showFeedbackDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                 QString feedbackId)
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

    auto deleting = container.read(feedbackRepositoryProvider)->deleteFeedback(feedbackId);
    auto run = PScreenAction::runWhileShown(caller, container, std::move(deleting), PScreenAction::writeMessageOr(failedText),
                                            QString());
    const PScreenActionResult deleted = co_await std::move(run);
    if (!deleted.succeeded())
        co_return;
    container.invalidate(feedbackNotifierProvider);
    // The dashboard and the AI summaries follow this announcement.
    container.notifier(feedbackRevisionProvider).advance();
    if (!shown())
        co_return;
    toast->showSuccess(caller, deletedText);
    navigation.go(QStringLiteral("/feedback"));
}
