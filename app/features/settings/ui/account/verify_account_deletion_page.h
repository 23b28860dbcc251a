#pragma once

#include "app/features/settings/ui/account/account_link_page.h"

// The page of the deletion link ("/verify-delete-account?token=..."): it asks for a last
// confirmation and deletes the account only when the Delete account button is pressed. After a
// deletion the back step always leads towards the login page. A later link with another token asks
// for the confirmation again and deletes with that token; the outcome of the old one is not shown.
//
// Object names: "deleteAccountIcon", "deleteAccountProgress", "deleteAccountMessage",
// "deleteAccountButton" (Delete account in the confirm state, Back to Sign In afterwards).
class PVerifyAccountDeletionPage : public PAccountLinkPage
{
    Q_OBJECT

public:
    enum class View { confirm, processing, deleted, error };

    PVerifyAccountDeletionPage(ProviderContainer &container, PNavigation &navigation, QUrl location = {},
                               QWidget *parent = nullptr);
    ~PVerifyAccountDeletionPage() override;

    View view() const;

    void render() override;

private:
    QCoro::Task<void> operation(QString token) override;
    QString failureFallback() const override;
    QString invalidToken() const override;
    void confirm() override;
    bool accountWasDeleted() const override;
};
