#include "app/features/authentication/ui/login_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/ui/auth_form_rules.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/auth_text_field.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/submit_on_enter.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *textButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

std::optional<QString> ruleText(std::optional<PAuthenticationStrings::Key> key, const QWidget *context)
{
    if (!key)
        return std::nullopt;
    return PAuthenticationStrings::tr(*key, context);
}

} // namespace

PLoginPage::PLoginPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : QWidget(parent)
    , m_watcher(container, [this] { render(); })
    , m_navigation(navigation)
{
    setObjectName(QStringLiteral("loginPage"));

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("loginForm"));
    m_email = new PAuthTextField(QStringLiteral("loginEmailField"), PAuthTextField::Kind::Email,
                                 PAppIcons::Kind::Email, form);
    m_password = new PAuthTextField(QStringLiteral("loginPasswordField"), PAuthTextField::Kind::Password,
                                    PAppIcons::Kind::Lock, form);
    m_email->setNextField(m_password->lineEdit());

    m_forgotPassword = textButton(QStringLiteral("loginForgotPasswordButton"), form);
    connect(m_forgotPassword, &QPushButton::clicked, this,
            [this] { m_navigation.push(QStringLiteral("/password-reset")); });

    m_submit = new PBusyButton(QStringLiteral("loginSubmitButton"), form);
    connect(m_submit, &QPushButton::clicked, this, &PLoginPage::submit);

    m_noAccount = new QLabel(form);
    m_noAccount->setObjectName(QStringLiteral("loginNoAccountText"));
    m_noAccount->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_noAccount, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_noAccount, PTypography::TextColor::Secondary);
    m_register = textButton(QStringLiteral("loginRegisterButton"), form);
    connect(m_register, &QPushButton::clicked, this, [this] { m_navigation.push(QStringLiteral("/register")); });

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_email);
    column->addSpacing(16);
    column->addWidget(m_password);
    column->addSpacing(4);
    column->addWidget(m_forgotPassword, 0, Qt::AlignRight);
    column->addSpacing(12);
    column->addWidget(m_submit);
    column->addSpacing(16);
    auto *registerRow = new QHBoxLayout;
    registerRow->setSpacing(0);
    registerRow->addStretch(1);
    registerRow->addWidget(m_noAccount);
    registerRow->addWidget(m_register);
    registerRow->addStretch(1);
    column->addLayout(registerRow);

    // Enter in the password field (or anywhere but the e-mail field, which moves on) submits.
    m_form = new PSubmitOnEnter(form, [this] { submit(); });

    m_frame = new PAuthFrame(m_form, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    render();
}

PLoginPage::~PLoginPage() = default;

bool PLoginPage::isBusy() const
{
    return m_watcher.container().read(authNotifierProvider) == PAuthState::loading;
}

void PLoginPage::render()
{
    m_watcher.beginRender();
    const bool busy = m_watcher.watch(authNotifierProvider) == PAuthState::loading;

    m_frame->setTitle(PAuthenticationStrings::tr(PAuthenticationStrings::welcomeBack, this));
    m_frame->setSubtitle(PAuthenticationStrings::tr(PAuthenticationStrings::signInSubtitle, this));
    m_frame->setBadge(PAuthenticationStrings::tr(PAuthenticationStrings::ownerDashboardBadge, this));
    m_frame->setBackButtonShown(false);
    m_frame->setHeroTitle(std::nullopt);
    m_frame->setHeroDescription(std::nullopt);

    m_email->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::email, this));
    m_email->setPlaceholder(PGeneralStrings::tr(PGeneralStrings::emailPlaceholder, this));
    m_password->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::password, this));
    m_forgotPassword->setText(PAuthenticationStrings::tr(PAuthenticationStrings::forgotPassword, this));
    m_submit->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::login, this));
    m_noAccount->setText(PAuthenticationStrings::tr(PAuthenticationStrings::dontHaveAccount, this) + QLatin1Char(' '));
    m_register->setText(PAuthenticationStrings::tr(PAuthenticationStrings::register_, this));

    m_forgotPassword->setEnabled(!busy);
    m_submit->setBusy(busy);
    m_register->setEnabled(!busy);
    m_form->setSubmitEnabled(!busy);
}

void PLoginPage::submit()
{
    // The state is read here rather than from the last render: a second Enter in the same turn
    // finds the sign-in already running.
    if (isBusy())
        return;
    const auto emailError = PAuthFormRules::email(m_email->text());
    const auto passwordError = PAuthFormRules::loginPassword(m_password->text());
    m_email->setError(ruleText(emailError, this));
    m_password->setError(ruleText(passwordError, this));
    if (emailError || passwordError)
        return;
    PAsync::fireAndForget(signIn(m_email->text().trimmed(), m_password->text()));
}

QCoro::Task<void> PLoginPage::signIn(QString email, QString password)
{
    QPointer<PLoginPage> self(this);
    ProviderContainer &container = m_watcher.container();
    std::exception_ptr error;
    try {
        co_await container.notifier(authNotifierProvider).signIn(email, password);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        // AuthNotifier has reported the failure already.
        const QString fallback = PAuthenticationStrings::tr(PAuthenticationStrings::loginFailedToast, this);
        container.read(messageToastProvider)->showError(this, PAppError::message(error, fallback));
        co_return;
    }
    // The desktop has no password autofill service to hand the credentials to.
    if (container.read(authNotifierProvider) == PAuthState::authenticated)
        m_navigation.go(QStringLiteral("/"));
}

void PLoginPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        render();
}
