/*
 * Builds the sign-in form on PAuthFormPage: e-mail and password fields, a forgotten-password link
 * and a register footer, placed in the base's form column. render() sets every text and the link's
 * enabled state from renderBusy, so it can run again at any time. submit() validates locally and
 * starts signIn only when both fields pass; signIn asks the auth notifier to sign in and goes to
 * "/" only when the resulting state is authenticated.
 */
#include "app/features/authentication/ui/login_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/ui/auth_form_rules.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/auth_text_field.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "platform/async/async.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PLoginPage::PLoginPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PAuthFormPage(container, navigation, QStringLiteral("login"), parent)
{
    m_email = new PAuthTextField(QStringLiteral("loginEmailField"), PAuthTextField::Kind::Email,
                                 PAppIcons::Kind::Email, form());
    m_password = new PAuthTextField(QStringLiteral("loginPasswordField"), PAuthTextField::Kind::Password,
                                    PAppIcons::Kind::Lock, form());
    m_email->setNextField(m_password->lineEdit());

    m_forgotPassword = textButton(QStringLiteral("loginForgotPasswordButton"), form());
    connect(m_forgotPassword, &QPushButton::clicked, this,
            [this] { this->navigation().push(QStringLiteral("/password-reset")); });

    QVBoxLayout *column = formColumn();
    column->addWidget(m_email);
    column->addSpacing(16);
    column->addWidget(m_password);
    column->addSpacing(4);
    column->addWidget(m_forgotPassword, 0, Qt::AlignRight);
    finishForm(12, QStringLiteral("loginNoAccountText"), QStringLiteral("loginRegisterButton"));
    connect(footerButton(), &QPushButton::clicked, this, [this] { this->navigation().push(QStringLiteral("/register")); });

    render();
}

PLoginPage::~PLoginPage() = default;

void PLoginPage::render()
{
    // The busy flag also disables the forgotten-password link, so it cannot lead away while a
    // sign-in runs.
    const bool busy = renderBusy();

    frame()->setTitle(PAuthenticationStrings::tr(PAuthenticationStrings::welcomeBack, this));
    frame()->setSubtitle(PAuthenticationStrings::tr(PAuthenticationStrings::signInSubtitle, this));
    frame()->setBadge(PAuthenticationStrings::tr(PAuthenticationStrings::ownerDashboardBadge, this));
    frame()->setBackButtonShown(false);
    frame()->setHeroTitle(std::nullopt);
    frame()->setHeroDescription(std::nullopt);

    m_email->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::email, this));
    m_email->setPlaceholder(PGeneralStrings::tr(PGeneralStrings::emailPlaceholder, this));
    m_password->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::password, this));
    m_forgotPassword->setText(PAuthenticationStrings::tr(PAuthenticationStrings::forgotPassword, this));
    m_forgotPassword->setEnabled(!busy);
    submitButton()->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::login, this));
    // The trailing space keeps the footer text from running into the register button's label.
    footerText()->setText(PAuthenticationStrings::tr(PAuthenticationStrings::dontHaveAccount, this) + QLatin1Char(' '));
    footerButton()->setText(PAuthenticationStrings::tr(PAuthenticationStrings::register_, this));
}

void PLoginPage::submit()
{
    // Both rules run and both fields are updated before returning, so every error shows at once.
    const auto emailError = PAuthFormRules::email(m_email->text());
    const auto passwordError = PAuthFormRules::loginPassword(m_password->text());
    m_email->setError(PAuthFormRules::text(emailError, this));
    m_password->setError(PAuthFormRules::text(passwordError, this));
    if (emailError || passwordError)
        return;
    // The address is trimmed before sending; the password goes as typed, since spaces can be part
    // of it.
    PAsync::fireAndForget(signIn(m_email->text().trimmed(), m_password->text()));
}

QCoro::Task<void> PLoginPage::signIn(QString email, QString password)
{
    POwnerAction::starts();
    // AuthNotifier reports a failure itself.
    auto signIn = container().notifier(authNotifierProvider).signIn(email, password);
    auto run = runAction(std::move(signIn), PAuthenticationStrings::tr(PAuthenticationStrings::loginFailedToast, this));
    // A false result means the call failed and the failure toast is shown; navigation is skipped.
    if (!co_await std::move(run))
        co_return;
    // The desktop has no password autofill service to hand the credentials to.
    if (container().read(authNotifierProvider) == PAuthState::authenticated)
        navigation().go(QStringLiteral("/"));
}
