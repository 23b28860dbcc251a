/*
 * Runs the delete flow for one AI summary as a coroutine. It first captures the translated texts
 * and the toast service, then awaits a confirmation dialog. The deletion goes through the
 * summaries revision notifier, wrapped in PScreenAction::run. On success, the optional callback, a
 * success toast and navigation to the insights list follow. A QPointer to the screen is checked
 * after each wait, so that no step touches a destroyed widget.
 */
#include "app/features/insights/ui/summary_delete.h"

#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/insights/ui/locale/insights_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/open_dialog.h"
#include "app/ui/widgets/screen.h"

#include <QPointer>

QCoro::Task<void> showSummaryDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                QString summaryId, std::function<void()> deleted)
{
    // The raw `screen` pointer may dangle after any co_await; only `caller` tells whether the
    // widget still exists.
    const QPointer<QWidget> caller(screen);
    // Everything needed afterwards is taken now: the screen may be gone by then.
    const QString failedText = PInsightsStrings::tr(PInsightsStrings::deleteSummaryFailed, screen);
    const QString deletedText = PInsightsStrings::tr(PInsightsStrings::deleteSummarySuccess, screen);
    const std::shared_ptr<PMessageToast> toast = container.read(messageToastProvider);
    const PConfirmDialog::Texts texts{PInsightsStrings::tr(PInsightsStrings::deleteSummaryDialogTitle, screen),
                                      {PInsightsStrings::tr(PInsightsStrings::deleteSummaryDialogMessage, screen)},
                                      PGeneralStrings::tr(PGeneralStrings::cancel, screen),
                                      PGeneralStrings::tr(PGeneralStrings::delete_, screen)};
    auto *dialog = new PConfirmDialog(texts, QStringLiteral("summaryDeleteConfirm"), true, screen);
    auto asking = openDialogForResult(dialog, &PConfirmDialog::confirmed);
    // An empty optional counts as a cancel, as does false.
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (!confirmed.value_or(false) || !caller)
        co_return;

    // The notifier reloads the list and the detail and announces the change, even when this screen
    // went meanwhile (a width change swaps the page): the summary must not stay listed.
    POwnerAction::starts();
    auto deleting = container.notifier(aiSummariesRevisionProvider).deleteSummary(summaryId);
    auto run = PScreenAction::run(caller, container, std::move(deleting), PScreenAction::writeMessageOr(failedText), QString());
    const PScreenActionResult removed = co_await std::move(run);
    if (!removed.succeeded() || !caller)
        co_return;
    // An empty std::function is skipped.
    if (deleted)
        deleted();
    // Checked again because the callback itself may remove the screen.
    if (!caller)
        co_return;
    toast->showSuccess(caller, deletedText);
    navigation.go(QStringLiteral("/insights"));
}
