#pragma once

#include "app/features/authentication/ui/auth_form_page.h"
#include "app/ui/locale/locale.h"

#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

class PAuthTextField;
class PLinkLabel;
class QCheckBox;
class QFrame;

// The registration page ("/register"): name, e-mail address, password and its confirmation, the
// newsletter choice and the acceptance of the terms. A sign-up that yields a session goes to "/";
// one that needs confirmation shows a success toast and goes to "/verify-email" with the address.
//
// Object names: "registerNameField", "registerEmailField", "registerPasswordField",
// "registerConfirmPasswordField" (each password field with "<name>Visibility"),
// "registerNewsletterCheckbox" (its sentence "registerNewsletterText"), "registerTermsCheckbox", "registerLegalText" (links "accept",
// "terms", "privacy"), "registerSubmitButton", "registerLoginButton".
class PRegisterPage : public PAuthFormPage
{
    Q_OBJECT

public:
    // A lookup of a legal page's address for a locale (getTermsAndConditionsURL, getPrivacyPolicyURL).
    using LegalLookup = std::function<QCoro::Task<QUrl>(PLocale)>;

    PRegisterPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
    ~PRegisterPage() override;

    void render() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void submit() override;
    void back();
    void legalLinkActivated(const QString &link);
    QCoro::Task<void> signUp(QString email, QString password, QString name, QString languageTag, bool newsletter);
    QCoro::Task<void> openLegalLink(LegalLookup lookup);

    PAuthTextField *m_name = nullptr;
    PAuthTextField *m_email = nullptr;
    PAuthTextField *m_password = nullptr;
    PAuthTextField *m_confirmation = nullptr;
    QCheckBox *m_newsletter = nullptr;
    QLabel *m_newsletterText = nullptr;
    QFrame *m_termsBox = nullptr;
    QCheckBox *m_terms = nullptr;
    PLinkLabel *m_legalText = nullptr;
};
