/*
 * Shows the restaurant list in a section card, switching between a spinner, an error line, an
 * empty text and a tile list. The choice follows the state last given to setState(). render()
 * re-applies all texts and visibility. rebuildTiles() recreates the tiles only when the list or
 * the selection differs from what they show. Tile callbacks hold a QPointer to the section and
 * start the rename, delete or select actions. Rename and delete first await a dialog through
 * ask(), then await a restaurant notifier call wrapped in runAction() with a failure text. A
 * deletion of the selected restaurant then selects the first one left.
 */
#include "app/features/settings/ui/pages/settings_restaurants_section.h"

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/add_restaurant_flow.h"
#include "app/features/restaurant/ui/locale/restaurant_strings.h"
#include "app/features/restaurant/ui/restaurant_name_dialog.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/pages/restaurant_list_tile.h"
#include "app/features/settings/ui/sections/settings_async_content.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/features/settings/ui/sections/settings_section_card.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/message_toast.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/widgets/spinner.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The gap is added after every tile, the last one too; with the list column's extra 4 pixels, the
// last tile sits 14 pixels above the add button.
constexpr int tileGap = 10;

// Asks for a restaurant's new name, the current one filled in: the title "Edit restaurant name",
// Cancel and Save; a blank name, also by Enter, gives the toast "Please enter a restaurant name.".
PRestaurantNameDialog *editNameDialog(const QString &currentName, std::shared_ptr<PMessageToast> toast,
                                      QWidget *parent)
{
    // Every widget of the dialog gets its own object name, and each text is a function of a
    // context object so it is translated against that object.
    PRestaurantNameDialog::Setup setup;
    setup.dialogName = QStringLiteral("settingsEditRestaurantNameDialog");
    setup.titleName = QStringLiteral("settingsEditRestaurantNameTitle");
    setup.labelName = QStringLiteral("settingsEditRestaurantNameLabel");
    setup.fieldName = QStringLiteral("settingsEditRestaurantNameField");
    setup.cancelName = QStringLiteral("settingsEditRestaurantNameCancel");
    setup.confirmName = QStringLiteral("settingsEditRestaurantNameSave");
    setup.title = [](const QObject *c) { return PSettingsStrings::tr(PSettingsStrings::editRestaurantNameTitle, c); };
    setup.label = [](const QObject *c) { return PRestaurantStrings::tr(PRestaurantStrings::restaurantName, c); };
    setup.confirm = [](const QObject *c) { return PGeneralStrings::tr(PGeneralStrings::save, c); };
    setup.blankName = [](const QObject *c) { return PSettingsStrings::tr(PSettingsStrings::restaurantNameEmpty, c); };
    setup.confirmRole = QStringLiteral("text");
    setup.minimumWidth = 340;
    setup.enterWarnsOfBlankName = true;
    setup.initialName = currentName;
    return new PRestaurantNameDialog(std::move(setup), std::move(toast), parent);
}

// Deletes the restaurant and, when it was the selected one, selects the first that remains.
QCoro::Task<void> deleteAndReselect(ProviderContainer &container, QString restaurantId, bool wasSelected)
{
    // The coroutine's parameters are copies held in its frame, so the id stays valid across the
    // suspensions. The delete is awaited before the list is read, so the read no longer contains
    // the restaurant.
    co_await container.notifier(restaurantListProvider).delete_(restaurantId);
    // When the deleted restaurant was not the selected one, the selection is left alone.
    if (!wasSelected)
        co_return;
    // The list as the notifier left it after dropping the restaurant.
    const QList<RestaurantModel> remaining =
        container.read(restaurantListProvider).value().value_or(QList<RestaurantModel>());
    // When no list value is available or nothing remains, no new id is selected.
    if (!remaining.isEmpty())
        co_await container.notifier(selectedRestaurantIdProvider).select(remaining.first().id());
}

} // namespace

PSettingsRestaurantsSection::PSettingsRestaurantsSection(ProviderContainer &container, QWidget *parent)
    : PScreen(container, parent)
{
    setObjectName(QStringLiteral("settingsRestaurantsSection"));
    // The card is the section's only child in its layout; everything else lives in the body set as
    // the card's content.
    m_card = new PSettingsSectionCard(this);
    m_card->setObjectName(QStringLiteral("settingsRestaurantsCard"));

    // The body has no parent until setContent hands it to the card below.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_progress = new QWidget(body);
    m_progress->setObjectName(QStringLiteral("settingsRestaurantsProgress"));
    auto *progressLayout = new QVBoxLayout(m_progress);
    progressLayout->setContentsMargins(16, 16, 16, 16);
    progressLayout->addWidget(new PSpinner(m_progress), 0, Qt::AlignHCenter);
    column->addWidget(m_progress);

    m_error = new QLabel(body);
    m_error->setObjectName(QStringLiteral("settingsRestaurantsError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    PTypography::setStyle(m_error, PTextTheme::Style::BodyMedium);
    column->addWidget(m_error);

    m_empty = new QLabel(body);
    m_empty->setObjectName(QStringLiteral("settingsNoRestaurant"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(0, 12, 0, 12);
    PTypography::setStyle(m_empty, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_empty, PTypography::TextColor::Secondary);
    column->addWidget(m_empty);

    m_list = new QWidget(body);
    m_list->setObjectName(QStringLiteral("settingsRestaurantsList"));
    auto *listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    // The tiles get their own nested layout so rebuildTiles() can empty it without touching the
    // add button after it.
    m_tilesLayout = new QVBoxLayout;
    m_tilesLayout->setContentsMargins(0, 0, 0, 0);
    m_tilesLayout->setSpacing(0);
    listColumn->addLayout(m_tilesLayout);
    listColumn->addSpacing(4);
    m_add = new QPushButton(m_list);
    m_add->setObjectName(QStringLiteral("settingsAddRestaurantButton"));
    // Tags the button with the "outlined" role under the theme style sheet's role property name.
    m_add->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("outlined"));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_add, &QPushButton::clicked, this, &PSettingsRestaurantsSection::addRestaurant);
    listColumn->addWidget(m_add);
    column->addWidget(m_list);

    m_card->setContent(body);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);

    // The add button's icon takes the primary colour of the theme.
    followTheme();
    // This first render runs before any setState, so it shows whatever mode the
    // default-constructed AsyncValue maps to.
    render();
}

PSettingsRestaurantsSection::~PSettingsRestaurantsSection() = default;

void PSettingsRestaurantsSection::setState(const AsyncValue<QList<RestaurantModel>> &restaurants,
                                           std::optional<QString> selectedId)
{
    // Nothing is compared here; render() and rebuildTiles() decide what actually changes on
    // screen.
    m_restaurants = restaurants;
    m_selectedId = std::move(selectedId);
    render();
}

void PSettingsRestaurantsSection::render()
{
    m_card->setTitle(PRestaurantStrings::tr(PRestaurantStrings::restaurantsSectionTitle, this));
    m_card->setSubtitle(PRestaurantStrings::tr(PRestaurantStrings::restaurantsSectionSubtitle, this));
    m_empty->setText(PSettingsStrings::tr(PSettingsStrings::noRestaurant, this));
    m_add->setText(PRestaurantStrings::tr(PRestaurantStrings::addRestaurant, this));
    // The icon is made again on each render with the current primary colour and device pixel
    // ratio.
    m_add->setIcon(PAppIcons::icon(PAppIcons::Kind::Add, 18, PColors::primary(this), devicePixelRatioF()));

    using Mode = PSettingsAsyncContent::Mode;
    const Mode mode = PSettingsAsyncContent::modeOf(m_restaurants);
    // Short-circuiting means value() is dereferenced only in Content mode. A loaded empty list
    // gives hasList false, so the "No restaurant" text shows and the list hides; exactly one of
    // the four parts is visible.
    const bool hasList = mode == Mode::Content && !m_restaurants.value()->isEmpty();
    m_progress->setVisible(mode == Mode::Loading);
    m_error->setVisible(mode == Mode::Error);
    m_empty->setVisible(mode == Mode::Content && !hasList);
    m_list->setVisible(hasList);

    if (mode == Mode::Error) {
        const QString fallback = PSettingsStrings::tr(PSettingsStrings::tryAgainLater, this);
        // readMessage picks the error's message and otherwise the "try again later" text.
        m_error->setText(PAppError::readMessage(m_restaurants.error(), fallback));
    } else {
        m_error->clear();
    }
    // Tiles are rebuilt only while a list is shown; while loading or in error, the old tiles and
    // the shown-state cache stay as they are.
    if (hasList)
        rebuildTiles();
}

void PSettingsRestaurantsSection::rebuildTiles()
{
    const QList<RestaurantModel> &list = *m_restaurants.value();
    // The first call finds m_shownList empty, which never equals a list, so the tiles are built.
    // Identical data with the same selection keeps the existing tiles.
    if (m_shownList == list && m_shownSelectedId == m_selectedId)
        return;
    m_shownList = list;
    m_shownSelectedId = m_selectedId;

    // The old tiles go once the event that may have come from one of them is over.
    for (PRestaurantListTile *tile : std::as_const(m_tiles)) {
        m_tilesLayout->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    // After the tiles are removed, only the spacer items remain in the layout; takeAt hands them
    // over and they are deleted here.
    while (QLayoutItem *item = m_tilesLayout->takeAt(0))
        delete item;

    // With a single restaurant the tile offers no delete, so the last restaurant cannot be removed
    // from here.
    const bool canDelete = list.size() >= 2;
    // The callbacks may outlive the section, for example through a deferred tile deletion; the
    // QPointer turns a late call into a no-op.
    QPointer<PSettingsRestaurantsSection> self(this);
    for (const RestaurantModel &restaurant : list) {
        // With no selected id, no tile is marked as selected.
        const bool selected = m_selectedId && *m_selectedId == restaurant.id();
        auto *tile = new PRestaurantListTile(
            restaurant, selected, canDelete,
            [self](const RestaurantModel &r) {
                if (self)
                    PAsync::fireAndForget(self->renameRestaurant(r));
            },
            [self](const RestaurantModel &r) {
                if (self)
                    PAsync::fireAndForget(self->deleteRestaurant(r));
            },
            [self](const RestaurantModel &r) {
                if (self)
                    self->selectRestaurant(r);
            },
            m_list);
        m_tiles.append(tile);
        m_tilesLayout->addWidget(tile);
        // Shown now rather than on the layout's next pass, so the tile is there as soon as it is listed.
        tile->show();
        m_tilesLayout->addSpacing(tileGap);
    }
}

void PSettingsRestaurantsSection::selectRestaurant(const RestaurantModel &restaurant)
{
    // Also for the restaurant already selected; the selection keeps the id even when storing it fails.
    POwnerAction::starts();
    // The select is started and not awaited, so this returns before the selection is stored.
    PAsync::fireAndForget(container().notifier(selectedRestaurantIdProvider).select(restaurant.id()));
}

QCoro::Task<void> PSettingsRestaurantsSection::renameRestaurant(RestaurantModel restaurant)
{
    // Awaiting the result gives an optional name; an empty result means the dialog gave no name,
    // and the rename ends.
    auto rename = ask(editNameDialog(restaurant.name(), container().read(messageToastProvider), this),
                      &PRestaurantNameDialog::name);
    const std::optional<QString> name = co_await std::move(rename);
    // Unchanged means equal to the current name with its outer spaces trimmed; a current "Bistro "
    // and an entry "Bistro" write nothing.
    if (!name || *name == restaurant.name().trimmed())
        co_return;
    // Only the name field is sent to the update.
    const QJsonObject fields{{QStringLiteral("name"), *name}};
    POwnerAction::starts();
    auto update = container().notifier(restaurantListProvider).updateRestaurant(restaurant.id(), fields);
    auto run = runAction(std::move(update), PSettingsStrings::tr(PSettingsStrings::restaurantNameUpdateFailed, this));
    co_await std::move(run);
}

QCoro::Task<void> PSettingsRestaurantsSection::deleteRestaurant(RestaurantModel restaurant)
{
    // The texts in order are the title, the body paragraphs, the cancel label and the confirm
    // label.
    PConfirmDialog::Texts texts{
        PRestaurantStrings::tr(PRestaurantStrings::deleteRestaurantConfirmTitle, this),
        {PRestaurantStrings::tr(PRestaurantStrings::deleteRestaurantConfirmBody, this)},
        PGeneralStrings::tr(PGeneralStrings::cancel, this),
        PRestaurantStrings::tr(PRestaurantStrings::deleteConfirmButton, this),
    };
    auto *dialog = new PConfirmDialog(texts, QStringLiteral("settingsDeleteRestaurantConfirm"),
                                              /*destructive*/ true, this);
    dialog->setObjectName(QStringLiteral("settingsDeleteRestaurantDialog"));
    auto confirmation = ask(dialog, &PConfirmDialog::confirmed);
    const std::optional<bool> confirmed = co_await std::move(confirmation);
    // A dialog that gave no answer (nullopt) and an explicit "no" both end the deletion here.
    if (confirmed != true)
        co_return;

    // The selection is read before the delete. A selection still loading or in error, or one
    // holding no id, counts as not selected.
    const AsyncValue<std::optional<QString>> selection = container().read(selectedRestaurantIdProvider);
    const bool wasSelected = selection.hasValue() && *selection.value() == restaurant.id();
    POwnerAction::starts();
    auto removal = deleteAndReselect(container(), restaurant.id(), wasSelected);
    // runAction gets the user-facing failure text and a separate message for the log.
    auto run = runAction(std::move(removal), PRestaurantStrings::tr(PRestaurantStrings::deleteFailed, this),
                         QStringLiteral("settings: delete restaurant failed"));
    co_await std::move(run);
}

// The flow is started and not awaited, so the button returns at once.
void PSettingsRestaurantsSection::addRestaurant()
{
    // The flow asks for the name, creates, selects and reports its own failures.
    PAsync::fireAndForget(runAddRestaurantFlow(this, container()));
}
