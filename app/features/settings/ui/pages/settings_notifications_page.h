#pragma once

#include "app/features/settings/ui/pages/settings_details_page.h"

// "/settings/notifications": the e-mail preferences of the settings row.
// Object name: "settingsNotificationsPage".
class SettingsNotificationsPage : public PSettingsDetailsPage
{
    Q_OBJECT

public:
    SettingsNotificationsPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
};
