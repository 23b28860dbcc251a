#pragma once

#include "app/ui/locale/locale.h"
#include "platform/state/state.h"

#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class PAuthFrame;
class PAuthTextField;
class PBusyButton;
class PNavigation;
class PSubmitOnEnter;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

// The registration page ("/register"): name, e-mail address, password and its confirmation, the
// newsletter choice and the acceptance of the terms. Like the login page it is busy while the
// authentication state is loading. A sign-up that yields a session goes to "/"; one that needs
// confirmation shows a success toast and goes to "/verify-email" with the address.
//
// Object names: "registerNameField", "registerEmailField", "registerPasswordField",
// "registerConfirmPasswordField" (each password field with "<name>Visibility"),
// "registerNewsletterCheckbox", "registerTermsCheckbox", "registerLegalText" (links "accept",
// "terms", "privacy"), "registerSubmitButton", "registerLoginButton".
class PRegisterPage : public QWidget
{
    Q_OBJECT

public:
    // A lookup of a legal page's address for a locale (getTermsAndConditionsURL, getPrivacyPolicyURL).
    using LegalLookup = std::function<QCoro::Task<QUrl>(PLocale)>;

    PRegisterPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
    ~PRegisterPage() override;

    PAuthFrame *frame() const { return m_frame; }

    void render();

protected:
    void changeEvent(QEvent *event) override;

private:
    bool isBusy() const;
    void submit();
    void back();
    void legalLinkActivated(const QString &link);
    QCoro::Task<void> signUp(QString email, QString password, QString name, QString languageTag, bool newsletter);
    QCoro::Task<void> openLegalLink(LegalLookup lookup);

    ProviderWatcher m_watcher;
    PNavigation &m_navigation;
    PAuthFrame *m_frame = nullptr;
    PSubmitOnEnter *m_form = nullptr;
    PAuthTextField *m_name = nullptr;
    PAuthTextField *m_email = nullptr;
    PAuthTextField *m_password = nullptr;
    PAuthTextField *m_confirmation = nullptr;
    QCheckBox *m_newsletter = nullptr;
    QFrame *m_termsBox = nullptr;
    QCheckBox *m_terms = nullptr;
    QLabel *m_legalText = nullptr;
    PBusyButton *m_submit = nullptr;
    QLabel *m_haveAccount = nullptr;
    QPushButton *m_login = nullptr;
};
