#pragma once

#include "platform/state/state.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class PAuthFrame;
class PAuthTextField;
class PBusyButton;
class PNavigation;
class PSubmitOnEnter;
class QLabel;
class QPushButton;

// The sign-in page ("/login"): e-mail address and password. It is busy while the authentication
// state is loading (any sign-in, sign-up or sign-out running): then the main button and the links
// are disabled and Enter submits nothing. A successful sign-in goes to "/"; a failed one shows an
// error toast.
//
// Object names: "loginEmailField", "loginPasswordField" (with "loginPasswordFieldVisibility"),
// "loginForgotPasswordButton", "loginSubmitButton", "loginRegisterButton".
class PLoginPage : public QWidget
{
    Q_OBJECT

public:
    PLoginPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
    ~PLoginPage() override;

    PAuthFrame *frame() const { return m_frame; }

    void render();

protected:
    void changeEvent(QEvent *event) override;

private:
    bool isBusy() const;
    void submit();
    QCoro::Task<void> signIn(QString email, QString password);

    ProviderWatcher m_watcher;
    PNavigation &m_navigation;
    PAuthFrame *m_frame = nullptr;
    PSubmitOnEnter *m_form = nullptr;
    PAuthTextField *m_email = nullptr;
    PAuthTextField *m_password = nullptr;
    QPushButton *m_forgotPassword = nullptr;
    PBusyButton *m_submit = nullptr;
    QLabel *m_noAccount = nullptr;
    QPushButton *m_register = nullptr;
};
