#pragma once

#include "app/ui/widgets/screen.h"
#include "platform/router/route_page.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class PAuthFrame;
class PAuthStatusView;
class PAuthTextField;
class PBusyButton;
class PNavigation;
class QLabel;

// The page of the link sent to the current address ("/email-change?token=..."): the owner enters
// the new address, and the backend mails the final confirmation link there. Failures show inside
// the page; the form stays usable. A later link with another token starts the visit over (the form
// again, sending that token); a request still running for the old token ends unseen.
//
// Object names: "emailChangeNewEmailField", "emailChangeError", "emailChangeSubmitButton"; once
// sent "emailChangeSentMessage" and "emailChangeSentButton".
class PVerifyEmailChangePage : public PScreen, public PRoutePage
{
    Q_OBJECT

public:
    PVerifyEmailChangePage(ProviderContainer &container, PNavigation &navigation, QUrl location = {},
                           QWidget *parent = nullptr);
    ~PVerifyEmailChangePage() override;

    bool isSubmitting() const { return m_submitting; }
    bool isSent() const { return m_sent; }
    std::optional<QString> sentEmail() const { return m_sentEmail; }
    std::optional<QString> errorText() const { return m_error; }
    PAuthFrame *frame() const { return m_frame; }
    void setRouteState(const PRouteState &state) override;

    void render() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void submit();
    QCoro::Task<void> send(QString email, QString token, QString languageTag);
    void back();

    PNavigation &m_navigation;
    QUrl m_location;
    bool m_submitting = false;
    bool m_sent = false;
    std::optional<QString> m_sentEmail;
    std::optional<QString> m_error;
    bool m_focused = false;

    PAuthFrame *m_frame = nullptr;
    QWidget *m_form = nullptr;
    PAuthTextField *m_email = nullptr;
    QLabel *m_errorLabel = nullptr;
    PBusyButton *m_save = nullptr;
    PAuthStatusView *m_sentView = nullptr;
};
