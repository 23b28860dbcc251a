#pragma once

#include "app/ui/widgets/screen.h"

class PNavigation;
class PSettingsAppInfoContent;
class PSettingsScaffold;

// App information ("/settings/help/app-info"): follows the update availability and shows the
// application's name, its version and, when a newer public release exists, the update offer. While
// the availability loads, and also when it failed, the version line reads "Loading version..."
// and no update is offered.
//
// Object name: "settingsAppInfoPage".
class SettingsAppInfoPage : public PScreen
{
    Q_OBJECT

public:
    SettingsAppInfoPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
    ~SettingsAppInfoPage() override;

    PSettingsScaffold *scaffold() const { return m_scaffold; }
    PSettingsAppInfoContent *content() const { return m_content; }

    void render() override;

private:
    PSettingsScaffold *m_scaffold = nullptr;
    PSettingsAppInfoContent *m_content = nullptr;
};
