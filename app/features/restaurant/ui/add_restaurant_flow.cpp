/*
 * Runs the add-restaurant flow. askForName() opens the name dialog and waits for its result.
 * createAndSelect() then creates the restaurant through the list notifier and selects it, and
 * PScreenAction::run awaits that task with a failure text. The result travels back through the
 * optional `created`, which is filled only when both steps finish, so a failure handled by the
 * action leaves it empty.
 */
#include "app/features/restaurant/ui/add_restaurant_flow.h"

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/locale/restaurant_strings.h"
#include "app/features/restaurant/ui/restaurant_name_dialog.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/open_dialog.h"
#include "app/ui/widgets/screen.h"
#include "app/utils/app_error.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace {

// Opens the name dialog over `context` and waits until it is closed (or destroyed with its parent).
QCoro::Task<std::optional<QString>> askForName(QWidget *context, std::shared_ptr<PMessageToast> toast)
{
    PRestaurantNameDialog::Setup setup;
    setup.dialogName = QStringLiteral("addRestaurantNameDialog");
    setup.titleName = QStringLiteral("addRestaurantTitle");
    setup.labelName = QStringLiteral("addRestaurantNameLabel");
    setup.fieldName = QStringLiteral("addRestaurantNameField");
    setup.cancelName = QStringLiteral("addRestaurantCancel");
    setup.confirmName = QStringLiteral("addRestaurantConfirm");
    setup.title = [](const QObject *c) { return PRestaurantStrings::tr(PRestaurantStrings::addRestaurantTitle, c); };
    setup.label = [](const QObject *c) { return PRestaurantStrings::tr(PRestaurantStrings::addRestaurantNameLabel, c); };
    setup.confirm = [](const QObject *c) { return PGeneralStrings::tr(PGeneralStrings::create, c); };
    setup.blankName = [](const QObject *c) {
        return PRestaurantStrings::tr(PRestaurantStrings::addRestaurantNameEmpty, c);
    };
    setup.confirmRole = QStringLiteral("filled");
    setup.minimumWidth = 320;
    // Enter on a blank name does nothing here; only the confirm button shows the blank-name toast.
    setup.enterWarnsOfBlankName = false;
    // The dialog is a child of `context`, so Qt deletes it along with the context.
    auto *dialog = new PRestaurantNameDialog(std::move(setup), std::move(toast), context);
    return openDialogForResult(dialog, &PRestaurantNameDialog::name);
}

// Creates the restaurant and selects it; `created` holds it once both are done.
QCoro::Task<void> createAndSelect(ProviderContainer &container, QString name, std::optional<RestaurantModel> &created)
{
    const RestaurantModel restaurant = co_await container.notifier(restaurantListProvider).create(name);
    co_await container.notifier(selectedRestaurantIdProvider).select(restaurant.id());
    // Assigned only after both awaits, so a throw from either leaves `created` empty.
    created = restaurant;
}

} // namespace

QCoro::Task<std::optional<RestaurantModel>> runAddRestaurantFlow(QWidget *context, ProviderContainer &container)
{
    // Taken before any await; it turns null if the context is destroyed while the dialog or the
    // creation runs.
    const QPointer<QWidget> mounted(context);
    const ParlivoLoggerPtr logger = container.read(loggerProvider);
    logger->d(QStringLiteral("runAddRestaurantFlow: start"));
    // A null context ends the flow before any dialog is opened.
    if (!context)
        co_return std::nullopt;

    const std::optional<QString> name = co_await askForName(context, container.read(messageToastProvider));
    if (!name)
        co_return std::nullopt;

    std::optional<RestaurantModel> created;
    POwnerAction::starts();
    auto creation = createAndSelect(container, *name, created);
    // Texts are asked for only while the context is still there.
    const PScreenAction::FailureText failureText = [mounted](const std::exception_ptr &error) {
        // Once the context is gone, mounted.data() is null and the text is looked up without a
        // context.
        return PAppError::writeMessage(error, PRestaurantStrings::tr(PRestaurantStrings::addRestaurantFailed, mounted.data()));
    };
    auto run = PScreenAction::run(mounted, container, std::move(creation), failureText,
                                  QStringLiteral("runAddRestaurantFlow failed"));
    co_await std::move(run);
    // Still none when the action failed, because `created` was never assigned.
    co_return created;
}
