#pragma once

#include "app/features/settings/ui/pages/settings_details_page.h"

// "/settings/restaurants": the owner's restaurants, to select, rename, delete and add.
// Object name: "settingsRestaurantsPage".
class SettingsRestaurantsPage : public PSettingsDetailsPage
{
    Q_OBJECT

public:
    SettingsRestaurantsPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
};
