#pragma once

#include "app/ui/widgets/screen.h"
#include "platform/router/route_page.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class PAuthFrame;
class PNavigation;
class QLabel;
class QPushButton;

// The page that asks a new owner to confirm the address ("/verify-email"). `email` is the route's
// "email" query parameter (absent: none); trimmed, it counts when not empty. The page can send the
// confirmation mail again and lead back to the sign-in (signing out first). Neither button is
// ever disabled. A later link to the route (another "email") replaces the address.
//
// Object names: "emailVerificationMessage", "emailVerificationResendButton",
// "emailVerificationBackButton".
class PEmailVerificationPage : public PScreen, public PRoutePage
{
    Q_OBJECT

public:
    PEmailVerificationPage(ProviderContainer &container, PNavigation &navigation,
                           std::optional<QString> email = std::nullopt, QWidget *parent = nullptr);
    ~PEmailVerificationPage() override;

    // The trimmed address, or none.
    std::optional<QString> email() const { return m_email; }
    PAuthFrame *frame() const { return m_frame; }

    void setRouteState(const PRouteState &state) override;

    // Where the confirmation mail leads: the web portal's "/verify-email" with tryApp=true.
    static QString confirmationRedirectUrl(const QString &webPortalUrl);

    void render() override;

private:
    void resend();
    QCoro::Task<void> resendTo(QString email);
    QCoro::Task<void> backToSignIn();

    PNavigation &m_navigation;
    std::optional<QString> m_email;
    PAuthFrame *m_frame = nullptr;
    QWidget *m_box = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_resend = nullptr;
    QPushButton *m_back = nullptr;
};
