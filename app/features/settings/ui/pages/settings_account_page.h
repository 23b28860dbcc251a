#pragma once

#include "app/features/settings/ui/pages/settings_details_page.h"

// "/settings/account": who is signed in and the account operations.
// Object name: "settingsAccountPage".
class SettingsAccountPage : public PSettingsDetailsPage
{
    Q_OBJECT

public:
    SettingsAccountPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
};
