#pragma once

#include "app/ui/design/app_icons.h"
#include "app/ui/widgets/screen.h"

class PNavigation;
class PSettingsGroup;
class PSettingsListTile;
class PSettingsScaffold;
class QLabel;

// The settings hub ("/settings"): on a wide window the page heading, then the introduction and two
// groups of entries, Workspace (restaurants, notifications) and App (preferences, account, help and
// legal). Each entry replaces the location with its page (go, not push).
//
// Object names: "settingsPage", "settingsHeading", "settingsIntro", "settingsWorkspaceGroup",
// "settingsAppGroup", and the entries "settingsRestaurantsEntry", "settingsNotificationsEntry",
// "settingsPreferencesEntry", "settingsAccountEntry", "settingsHelpEntry".
class SettingsPage : public PScreen
{
    Q_OBJECT

public:
    SettingsPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);

    PSettingsScaffold *scaffold() const { return m_scaffold; }

    void render() override;

private:
    PSettingsListTile *entry(const QString &objectName, PAppIcons::Kind icon, const QString &location);

    PNavigation &m_navigation;
    PSettingsScaffold *m_scaffold = nullptr;
    QLabel *m_heading = nullptr;
    QWidget *m_headingGap = nullptr;
    QLabel *m_intro = nullptr;
    PSettingsGroup *m_workspace = nullptr;
    PSettingsGroup *m_app = nullptr;
    PSettingsListTile *m_restaurants = nullptr;
    PSettingsListTile *m_notifications = nullptr;
    PSettingsListTile *m_preferences = nullptr;
    PSettingsListTile *m_account = nullptr;
    PSettingsListTile *m_help = nullptr;
};
