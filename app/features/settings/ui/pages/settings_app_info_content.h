#pragma once

#include "app/data/app_update_availability.h"
#include "app/ui/widgets/screen.h"

#include <QString>

#include <optional>

class PAppLogo;
class PSettingsGroup;
class QLabel;
class QPushButton;

// The body of the app information page: a group holding the logo, the application's name and the
// version line ("Version: 1.4.0+12"; without an availability the fallback label, "Loading
// version..." when there is none) and, only when a newer public release is known, the line
// "New version available: ..." with the full-width update button; 16 pixels below the group the
// licences button, which opens the licences of the components the application contains.
//
// Object names: "settingsAppInfoContent", "settingsAppInfoLogo", "settingsAppName",
// "settingsAppVersion", "settingsUpdateBlock", "settingsNewVersion", "settingsUpdateButton",
// "settingsLicensesButton"; the licences dialog "settingsLicensesDialog".
class PSettingsAppInfoContent : public PScreen
{
    Q_OBJECT

public:
    explicit PSettingsAppInfoContent(ProviderContainer &container, QWidget *parent = nullptr);

    void setState(const std::optional<AppUpdateAvailability> &availability,
                  const std::optional<QString> &fallbackLabel);

    QString versionText() const;
    bool showsUpdate() const;

private:
    void render() override;
    void runUpdate();
    void openLicenses();

    std::optional<AppUpdateAvailability> m_availability;
    std::optional<QString> m_fallbackLabel;

    PSettingsGroup *m_group = nullptr;
    QLabel *m_appName = nullptr;
    QLabel *m_version = nullptr;
    QWidget *m_updateBlock = nullptr;
    QLabel *m_newVersion = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_licenses = nullptr;
};
