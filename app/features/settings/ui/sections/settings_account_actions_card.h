#pragma once

#include "app/features/settings/ui/sections/settings_section_card.h"

#include <QCoro/QCoroTask>

#include <optional>

class PNavigation;
class PSettingsActionButton;
class ProviderContainer;
class QLabel;

// The account operations: open the web portal, start an e-mail change, ask for a password reset
// link, log out, and start the deletion of the account. E-mail change and password change need an
// e-mail address (absent or blank disables them); nothing here waits for the settings row. Each
// operation runs through the authentication notifier and shows its own toast.
//
// objectNames: the buttons "settingsOpenWebPortalButton", "settingsChangeEmailButton",
// "settingsChangePasswordButton", "settingsLogoutButton", "settingsDeleteAccountButton"; in the
// dialogs "settingsChangeEmailSubmitButton", "settingsChangePasswordSubmitButton",
// "settingsDeleteAccountSubmitButton".
class PSettingsAccountActionsCard : public PSettingsSectionCard
{
    Q_OBJECT

public:
    PSettingsAccountActionsCard(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);

    void setState(std::optional<QString> email);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();
    void renderIcons();
    QString currentLocaleTag() const;

    QCoro::Task<void> requestEmailChange(QString email);
    QCoro::Task<void> requestPasswordChange(QString email);
    QCoro::Task<void> handleLogout();
    QCoro::Task<void> requestAccountDeletion();

    ProviderContainer &m_container;
    PNavigation &m_navigation;
    QString m_email;

    QLabel *m_portalDescription = nullptr;
    PSettingsActionButton *m_portal = nullptr;
    PSettingsActionButton *m_changeEmail = nullptr;
    PSettingsActionButton *m_changePassword = nullptr;
    PSettingsActionButton *m_logout = nullptr;
    QLabel *m_deleteDescription = nullptr;
    PSettingsActionButton *m_delete = nullptr;
};
