#pragma once

#include "app/features/settings/ui/pages/settings_details_page.h"

// "/settings/preferences": the interface language and the appearance.
// Object name: "settingsPreferencesPage".
class SettingsPreferencesPage : public PSettingsDetailsPage
{
    Q_OBJECT

public:
    SettingsPreferencesPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
};
