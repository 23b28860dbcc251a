/*
 * Shows the current restaurant in a tappable pill and re-renders it from two watched providers,
 * the restaurant list and the selected id. render() keeps a copy of the list and the shown id,
 * hides the widget when no restaurant can be picked and shows it again once one can. A tap opens
 * the sheet with that copy. The sheet's signals lead back to select(), which writes the chosen id
 * through the selected-id notifier, and to addRestaurant(), which starts the add flow; neither
 * result is awaited.
 */
#include "app/features/restaurant/ui/restaurant_switcher.h"

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/add_restaurant_flow.h"
#include "app/features/restaurant/ui/locale/restaurant_strings.h"
#include "app/features/restaurant/ui/restaurant_name_label.h"
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/tap_area.h"
#include "platform/async/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

RestaurantSwitcher::RestaurantSwitcher(ProviderContainer &container, bool compact, QWidget *parent)
    // It hides itself without a restaurant to show and must see the first one come.
    : PScreen(container, WhileHidden::keepWatching, parent)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("restaurantSwitcher"));

    m_pill = new PTapArea(this);
    m_pill->setObjectName(QStringLiteral("restaurantSwitcherPill"));
    m_pill->setCornerRadius(compact ? -1 : fullCornerRadius);

    m_name = new PRestaurantNameLabel(m_pill);
    m_name->setObjectName(QStringLiteral("restaurantSwitcherName"));
    PTypography::setStyle(m_name, PTextTheme::Style::TitleSmall);
    PTypography::setWeight(m_name, 700);

    m_caption = new QLabel(m_pill);
    m_caption->setObjectName(QStringLiteral("restaurantSwitcherCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_caption, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_caption, PTypography::TextColor::Secondary);

    m_chevron = new QLabel(m_pill);
    m_chevron->setObjectName(QStringLiteral("restaurantSwitcherChevron"));
    m_chevron->setFixedSize(chevronSize, chevronSize);

    // Name over caption. render() hides the caption unless there are several restaurants and the
    // switcher is not compact, so in compact mode the column holds only the name and its spacing
    // is zero.
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(compact ? 0 : 2);
    texts->addWidget(m_name);
    texts->addWidget(m_caption);

    auto *line = new QHBoxLayout(m_pill);
    if (compact)
        line->setContentsMargins(12, 6, 8, 6);
    else
        line->setContentsMargins(14, 10, 12, 10);
    line->setSpacing(compact ? 4 : 8);
    // Stretch 1 gives the texts all the spare width, so the name label, not the chevron, takes any
    // shrinking and elides its text.
    line->addLayout(texts, 1);
    line->addWidget(m_chevron, 0, Qt::AlignVCenter);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pill);

    // openSheet ignores taps while a sheet is already open or while the list is empty.
    connect(m_pill, &QAbstractButton::clicked, this, &RestaurantSwitcher::openSheet);

    // The pill and the chevron take their colours from the theme.
    followTheme();
    // The first render runs in the constructor, so a switcher built with nothing to show hides
    // itself before it is ever placed on screen.
    render();
}

RestaurantSwitcher::~RestaurantSwitcher() = default;

void RestaurantSwitcher::render()
{
    // The loaded values, also while they reload; nothing before the first load or after a failure.
    const AsyncValue<QList<RestaurantModel>> list = watcher().watch(restaurantListProvider);
    const AsyncValue<std::optional<QString>> selected = watcher().watch(selectedRestaurantIdProvider);
    // An error from either provider counts as no data: the list becomes empty and the selected id
    // absent, and pick() then decides from what is left.
    const bool listFailed = list.kind() == AsyncValue<QList<RestaurantModel>>::Kind::Error;
    m_restaurants = listFailed ? QList<RestaurantModel>() : list.value().value_or(QList<RestaurantModel>());
    const bool selectedFailed = selected.kind() == AsyncValue<std::optional<QString>>::Kind::Error;
    const std::optional<QString> selectedId = selectedFailed ? std::nullopt : selected.value().value_or(std::nullopt);

    const std::optional<RestaurantModel> shown = RestaurantNotifier::pick(m_restaurants, selectedId);
    // When pick finds nothing, the shown id is cleared and the switcher hides. m_collapsed records
    // that hide so show() runs only on the way back, not on every render.
    if (!shown) {
        m_shownId.clear();
        m_collapsed = true;
        hide();
        return;
    }
    if (m_collapsed) {
        m_collapsed = false;
        show();
    }
    m_shownId = shown->id();

    const bool several = m_restaurants.size() > 1;
    QString name = shown->name();
    // The placeholder replaces an empty name only when there is a single restaurant; with several,
    // an empty name stays empty.
    if (!several && name.isEmpty())
        name = PGeneralStrings::tr(PGeneralStrings::yourRestaurantPlaceholder, this);
    m_name->setFullText(name);
    m_caption->setText(PRestaurantStrings::tr(PRestaurantStrings::switcherLabel, this));
    m_caption->setVisible(several && !m_compact);

    // Colours and the chevron pixmap are set on every render rather than once, so each render
    // picks up the current theme colours and device pixel ratio.
    m_pill->setBackground(PColors::cardSurface(this));
    m_pill->setOverlayColor(PColors::textPrimary(this));
    m_chevron->setPixmap(
        PAppIcons::pixmap(PAppIcons::Kind::Unfold, chevronSize, PColors::textSecondary(this), devicePixelRatioF()));
}

void RestaurantSwitcher::openSheet()
{
    // m_sheet is a QPointer: it turns null once the self-deleting sheet is gone, so after a close
    // a later tap opens a new sheet.
    if (m_restaurants.isEmpty() || m_sheet)
        return;
    // The sheet gets the list as it is now and keeps its own copy; later renders do not change an
    // open sheet.
    m_sheet = RestaurantSwitcherSheet::open(this, m_restaurants, m_shownId);
    // open returns null when the switcher has no window; nothing is connected then.
    if (!m_sheet)
        return;
    connect(m_sheet, &RestaurantSwitcherSheet::selectRequested, this, &RestaurantSwitcher::select);
    connect(m_sheet, &RestaurantSwitcherSheet::addRequested, this, &RestaurantSwitcher::addRestaurant);
}

void RestaurantSwitcher::select(const QString &id)
{
    POwnerAction::starts();
    // The write runs detached. The label does not change here but on the next render, once
    // selectedRestaurantIdProvider reports the new id.
    PAsync::fireAndForget(container().notifier(selectedRestaurantIdProvider).select(id));
}

void RestaurantSwitcher::addRestaurant()
{
    // The add flow runs detached with this switcher and the container.
    PAsync::fireAndForget(runAddRestaurantFlow(this, container()));
}
