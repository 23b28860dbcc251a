/*
 * Builds the settings hub: a column of heading, intro and two groups of navigation tiles, wrapped
 * in a scaffold without a back button. The constructor creates every widget once and sets no text.
 * render() fills in all texts and shows or hides the heading by width. It runs once at the end of
 * construction and again whenever the scaffold emits wideChanged. entry() makes each tile, and a
 * tap on a tile calls go on the shared navigation with that tile's fixed location.
 */
#include "app/features/settings/ui/pages/settings_page.h"

#include "app/features/restaurant/ui/locale/restaurant_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/pages/settings_group.h"
#include "app/features/settings/ui/pages/settings_list_tile.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"
#include "app/ui/design/typography.h"
#include "app/ui/navigation.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsPage::SettingsPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
{
    setObjectName(QStringLiteral("settingsPage"));

    // The body has no parent here; it reaches the widget tree when it is handed to the scaffold
    // below as its content.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("settingsHub"));

    m_heading = new QLabel(body);
    m_heading->setObjectName(QStringLiteral("settingsHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    PTypography::setStyle(m_heading, PTextTheme::Style::HeadlineMedium);
    PTypography::setWeight(m_heading, 700);
    // The gap is a widget rather than layout spacing so render() can hide it with the heading; a
    // spacing item could not be hidden, and a narrow window would keep 6 empty pixels at the top.
    m_headingGap = new QWidget(body);
    m_headingGap->setFixedHeight(6);

    m_intro = new QLabel(body);
    m_intro->setObjectName(QStringLiteral("settingsIntro"));
    m_intro->setTextFormat(Qt::PlainText);
    m_intro->setWordWrap(true);
    PTypography::setStyle(m_intro, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_intro, PTypography::TextColor::Secondary);

    m_workspace = new PSettingsGroup(body);
    m_workspace->setObjectName(QStringLiteral("settingsWorkspaceGroup"));
    // The tiles get only an icon and a target here; their titles and subtitles are set in
    // render().
    m_restaurants = entry(QStringLiteral("settingsRestaurantsEntry"), PAppIcons::Kind::Storefront,
                          QStringLiteral("/settings/restaurants"));
    m_notifications = entry(QStringLiteral("settingsNotificationsEntry"), PAppIcons::Kind::Bell,
                            QStringLiteral("/settings/notifications"));
    m_workspace->addEntry(m_restaurants);
    m_workspace->addEntry(m_notifications);

    m_app = new PSettingsGroup(body);
    m_app->setObjectName(QStringLiteral("settingsAppGroup"));
    m_preferences = entry(QStringLiteral("settingsPreferencesEntry"), PAppIcons::Kind::Sliders,
                          QStringLiteral("/settings/preferences"));
    m_account =
        entry(QStringLiteral("settingsAccountEntry"), PAppIcons::Kind::Person, QStringLiteral("/settings/account"));
    m_help = entry(QStringLiteral("settingsHelpEntry"), PAppIcons::Kind::Help, QStringLiteral("/settings/help"));
    m_app->addEntry(m_preferences);
    m_app->addEntry(m_account);
    m_app->addEntry(m_help);

    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_heading);
    column->addWidget(m_headingGap);
    column->addWidget(m_intro);
    // The gaps are fixed: 20 pixels between the intro and the Workspace group, 16 between the two
    // groups.
    column->addSpacing(20);
    column->addWidget(m_workspace);
    column->addSpacing(16);
    column->addWidget(m_app);

    m_scaffold = new PSettingsScaffold(container, navigation, body, /*showBackButton*/ false, this);
    // Re-rendering on wideChanged keeps the heading's visibility in step with the scaffold's
    // layout mode.
    connect(m_scaffold, &PSettingsScaffold::wideChanged, this, &SettingsPage::render);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Without this first call, the labels and tiles stay empty until the first wideChanged.
    render();
}

PSettingsListTile *SettingsPage::entry(const QString &objectName, PAppIcons::Kind icon, const QString &location)
{
    // The lambda copies the location and captures this, so a tap reaches m_navigation, a reference
    // held by the page; the navigation object must outlive the page and its tiles.
    auto *tile = new PSettingsListTile(icon, [this, location] { m_navigation.go(location); });
    tile->setObjectName(objectName);
    return tile;
}

void SettingsPage::render()
{
    // One translated title feeds both the scaffold and the in-page heading, so the two always
    // match.
    const QString title = PSettingsStrings::tr(PSettingsStrings::settingsTitle, this);
    m_scaffold->setTitle(title);

    // On a narrow window the title stands in the app bar instead.
    const bool wide = m_scaffold->isWideLayout();
    // The heading text is set even when it is hidden, so it is already right if the window widens.
    m_heading->setText(title);
    m_heading->setVisible(wide);
    m_headingGap->setVisible(wide);
    // All strings are set here rather than in the constructor, so each call to render() translates
    // them again.
    m_intro->setText(PSettingsStrings::tr(PSettingsStrings::settingsIntro, this));

    m_workspace->setTitle(PSettingsStrings::tr(PSettingsStrings::settingsGroupWorkspace, this));
    // The restaurants entry uses the same restaurant strings as the restaurants section card, so
    // the hub tile and the section carry the same title and subtitle.
    m_restaurants->setTitle(PRestaurantStrings::tr(PRestaurantStrings::restaurantsSectionTitle, this));
    m_restaurants->setSubtitle(PRestaurantStrings::tr(PRestaurantStrings::restaurantsSectionSubtitle, this));
    m_notifications->setTitle(PSettingsStrings::tr(PSettingsStrings::notifications, this));
    m_notifications->setSubtitle(PSettingsStrings::tr(PSettingsStrings::notificationsHubSubtitle, this));

    m_app->setTitle(PSettingsStrings::tr(PSettingsStrings::settingsGroupApp, this));
    m_preferences->setTitle(PSettingsStrings::tr(PSettingsStrings::preferencesTitle, this));
    m_preferences->setSubtitle(PSettingsStrings::tr(PSettingsStrings::preferencesHubSubtitle, this));
    m_account->setTitle(PSettingsStrings::tr(PSettingsStrings::account, this));
    m_account->setSubtitle(PSettingsStrings::tr(PSettingsStrings::accountHubSubtitle, this));
    m_help->setTitle(PSettingsStrings::tr(PSettingsStrings::helpLegalTitle, this));
    m_help->setSubtitle(PSettingsStrings::tr(PSettingsStrings::helpLegalSubtitle, this));
}
