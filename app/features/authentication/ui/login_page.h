#pragma once

#include "app/features/authentication/ui/auth_form_page.h"

#include <QCoro/QCoroTask>

class PAuthTextField;

// The sign-in page ("/login"): e-mail address and password. While it is busy the forgotten-password
// link is disabled too. A successful sign-in goes to "/"; a failed one shows an error toast.
//
// Object names: "loginEmailField", "loginPasswordField" (with "loginPasswordFieldVisibility"),
// "loginForgotPasswordButton", "loginSubmitButton", "loginRegisterButton".
class PLoginPage : public PAuthFormPage
{
    Q_OBJECT

public:
    PLoginPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
    ~PLoginPage() override;

    void render() override;

private:
    void submit() override;
    QCoro::Task<void> signIn(QString email, QString password);

    PAuthTextField *m_email = nullptr;
    PAuthTextField *m_password = nullptr;
    QPushButton *m_forgotPassword = nullptr;
};
