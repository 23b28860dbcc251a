#pragma once

#include "platform/router/route_page.h"
#include "platform/state/state.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class PAuthFrame;
class PAuthStatusView;
class PNavigation;

// The page of the deletion link ("/verify-delete-account?token=..."): it asks for a last
// confirmation and deletes the account only when the Delete account button is pressed. After a
// deletion the back step always leads towards the login page. A later link with another token asks
// for the confirmation again and deletes with that token; the outcome of the old one is not shown.
//
// Object names: "deleteAccountIcon", "deleteAccountProgress", "deleteAccountMessage",
// "deleteAccountButton" (Delete account in the confirm state, Back to Sign In afterwards).
class PVerifyAccountDeletionPage : public QWidget, public PRoutePage
{
    Q_OBJECT

public:
    enum class View { confirm, processing, deleted, error };

    PVerifyAccountDeletionPage(ProviderContainer &container, PNavigation &navigation, QUrl location = {},
                               QWidget *parent = nullptr);
    ~PVerifyAccountDeletionPage() override;

    View view() const;
    std::optional<QString> errorText() const { return m_error; }
    PAuthFrame *frame() const { return m_frame; }
    void setRouteState(const PRouteState &state) override;

    void render();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buttonClicked();
    void deleteAccount();
    QCoro::Task<void> complete(QString token);
    void back();

    ProviderContainer &m_container;
    PNavigation &m_navigation;
    QUrl m_location;
    bool m_processing = false;
    bool m_deleted = false;
    std::optional<QString> m_error;

    PAuthFrame *m_frame = nullptr;
    PAuthStatusView *m_status = nullptr;
};
