#pragma once

#include "app/features/settings/ui/sections/settings_section_card.h"
#include "app/ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AuthNotifier;
class PNavigation;
class PSettingsActionButton;
class PSettingsConfirmDialog;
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
class PSettingsAccountActionsCard : public PScreenOf<PSettingsSectionCard>
{
    Q_OBJECT

public:
    PSettingsAccountActionsCard(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);

    void setState(std::optional<QString> email);

    void render() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void renderIcons();
    QString currentLocaleTag() const;

    QCoro::Task<void> requestEmailChange(QString email);
    QCoro::Task<void> requestPasswordChange(QString email);
    QCoro::Task<void> handleLogout();
    QCoro::Task<void> requestAccountDeletion();
    // Asks with the confirmation dialog; once confirmed, runs the request through the
    // authentication notifier and shows the success text, or the failure's user text with `failed`
    // as the fallback.
    QCoro::Task<void> confirmThenRequest(PSettingsConfirmDialog *dialog,
                                         std::function<QCoro::Task<void>(AuthNotifier &)> request,
                                         std::function<QString()> success, QString failed);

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
