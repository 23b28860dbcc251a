#pragma once

#include "app/features/settings/ui/pages/settings_details_page.h"

// The debug page under "/settings": its frame and nothing else.
// Object name: "settingsDebugPage".
class SettingsDebugPage : public PSettingsDetailsPage
{
    Q_OBJECT

public:
    SettingsDebugPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
};
