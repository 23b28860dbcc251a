#include "app/features/insights/ui/summary_delete.h"

#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/insights/ui/locale/insights_strings.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/open_dialog.h"
#include "app/ui/widgets/screen.h"
#include "platform/errors/exceptions.h"

#include <QPointer>

namespace {

QCoro::Task<void> deleteSummaryOfCurrentRestaurant(ProviderContainer &container, QString summaryId)
{
    auto current = container.future(restaurantNotifierProvider);
    const std::optional<RestaurantModel> restaurant = co_await std::move(current);
    if (!restaurant)
        throw PStateError(QStringLiteral("No restaurant selected."));
    auto deleting = container.read(aiInsightsRepositoryProvider)->deleteSummary(restaurant->id(), summaryId);
    co_await std::move(deleting);
}

} // namespace

QCoro::Task<void> showSummaryDeleteConfirmation(QWidget *screen, ProviderContainer &container, PNavigation &navigation,
                                                QString summaryId)
{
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
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (!confirmed.value_or(false) || !caller)
        co_return;

    auto deleting = deleteSummaryOfCurrentRestaurant(container, summaryId);
    auto run = PScreenAction::run(caller, container, std::move(deleting), PScreenAction::writeMessageOr(failedText), QString());
    const PScreenActionResult deleted = co_await std::move(run);
    if (!deleted.succeeded())
        co_return;
    // The list and the detail reload even when the screen went meanwhile (a width change swaps the
    // page): the summary must not stay listed.
    container.invalidate(aiInsightsNotifierProvider);
    container.invalidate(aiSummaryDetailNotifierProvider(summaryId));
    // The dashboard follows this announcement.
    container.notifier(aiSummariesRevisionProvider).advance();
    if (!caller)
        co_return;
    toast->showSuccess(caller, deletedText);
    navigation.go(QStringLiteral("/insights"));
}
