#include "app/features/authentication/ui/register_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/ui/auth_form_rules.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/auth_text_field.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/locale/localization.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/submit_on_enter.h"
#include "app/utils/app_error.h"
#include "app/utils/web_links.h"
#include "platform/async/async.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString acceptLink = QStringLiteral("accept");
const QString termsLink = QStringLiteral("terms");
const QString privacyLink = QStringLiteral("privacy");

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

// The legal sentence: "I accept the " and " and " tick the terms box, the two link pieces open
// their pages. Every piece is an anchor, so the pointer shows a hand over each.
QString legalSentence(const QWidget *context)
{
    const QString plain = PThemeStyleSheet::css(PColors::textPrimary(context));
    const QString link = PThemeStyleSheet::css(PColors::primary(context));
    const auto piece = [](const QString &href, const QString &style, PAuthenticationStrings::Key key,
                          const QWidget *ctx) {
        return QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
            .arg(href, style, PAuthenticationStrings::tr(key, ctx).toHtmlEscaped());
    };
    const QString plainStyle = QStringLiteral("color:%1; text-decoration:none;").arg(plain);
    const QString linkStyle = QStringLiteral("color:%1; text-decoration:underline; font-weight:600;").arg(link);
    return QStringLiteral("<span style=\"white-space:pre-wrap;\">") +
           piece(acceptLink, plainStyle, PAuthenticationStrings::acceptTermsPrefix, context) +
           piece(termsLink, linkStyle, PAuthenticationStrings::termsAndConditions, context) +
           piece(acceptLink, plainStyle, PAuthenticationStrings::acceptTermsConnector, context) +
           piece(privacyLink, linkStyle, PAuthenticationStrings::privacyPolicyLower, context) + QStringLiteral("</span>");
}

} // namespace

PRegisterPage::PRegisterPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : QWidget(parent)
    , m_watcher(container, [this] { render(); })
    , m_navigation(navigation)
{
    setObjectName(QStringLiteral("registerPage"));

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("registerForm"));
    m_name = new PAuthTextField(QStringLiteral("registerNameField"), PAuthTextField::Kind::Name,
                                PAppIcons::Kind::Person, form);
    m_email = new PAuthTextField(QStringLiteral("registerEmailField"), PAuthTextField::Kind::Email,
                                 PAppIcons::Kind::Email, form);
    m_password = new PAuthTextField(QStringLiteral("registerPasswordField"), PAuthTextField::Kind::Password,
                                    PAppIcons::Kind::Lock, form);
    m_confirmation = new PAuthTextField(QStringLiteral("registerConfirmPasswordField"),
                                        PAuthTextField::Kind::Password, PAppIcons::Kind::Lock, form);
    m_name->setNextField(m_email->lineEdit());
    m_email->setNextField(m_password->lineEdit());
    m_password->setNextField(m_confirmation->lineEdit());

    m_newsletter = new QCheckBox(form);
    m_newsletter->setObjectName(QStringLiteral("registerNewsletterCheckbox"));
    m_newsletter->setCursor(Qt::PointingHandCursor);
    PTypography::setStyle(m_newsletter, PTextTheme::Style::BodyMedium);

    m_termsBox = new QFrame(form);
    m_termsBox->setObjectName(QStringLiteral("registerTermsBox"));
    m_terms = new QCheckBox(m_termsBox);
    m_terms->setObjectName(QStringLiteral("registerTermsCheckbox"));
    m_terms->setCursor(Qt::PointingHandCursor);
    m_legalText = new QLabel(m_termsBox);
    m_legalText->setObjectName(QStringLiteral("registerLegalText"));
    m_legalText->setTextFormat(Qt::RichText);
    m_legalText->setWordWrap(true);
    m_legalText->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_legalText->setOpenExternalLinks(false);
    PTypography::setStyle(m_legalText, PTextTheme::Style::BodyMedium);
    connect(m_legalText, &QLabel::linkActivated, this, &PRegisterPage::legalLinkActivated);
    auto *termsRow = new QHBoxLayout(m_termsBox);
    termsRow->setContentsMargins(14, 12, 14, 12);
    termsRow->setSpacing(10);
    termsRow->addWidget(m_terms, 0, Qt::AlignTop);
    termsRow->addWidget(m_legalText, 1);

    m_submit = new PBusyButton(QStringLiteral("registerSubmitButton"), form);
    connect(m_submit, &QPushButton::clicked, this, &PRegisterPage::submit);

    m_haveAccount = new QLabel(form);
    m_haveAccount->setObjectName(QStringLiteral("registerHaveAccountText"));
    m_haveAccount->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_haveAccount, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_haveAccount, PTypography::TextColor::Secondary);
    m_login = textButton(QStringLiteral("registerLoginButton"), form);
    connect(m_login, &QPushButton::clicked, this, &PRegisterPage::back);

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_name);
    column->addSpacing(16);
    column->addWidget(m_email);
    column->addSpacing(16);
    column->addWidget(m_password);
    column->addSpacing(16);
    column->addWidget(m_confirmation);
    column->addSpacing(16);
    column->addWidget(m_newsletter);
    column->addSpacing(12);
    column->addWidget(m_termsBox);
    column->addSpacing(20);
    column->addWidget(m_submit);
    column->addSpacing(16);
    auto *loginRow = new QHBoxLayout;
    loginRow->setSpacing(0);
    loginRow->addStretch(1);
    loginRow->addWidget(m_haveAccount);
    loginRow->addWidget(m_login);
    loginRow->addStretch(1);
    column->addLayout(loginRow);

    m_form = new PSubmitOnEnter(form, [this] { submit(); });

    m_frame = new PAuthFrame(m_form, this);
    m_frame->setBackAction([this] { back(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    render();
}

PRegisterPage::~PRegisterPage() = default;

bool PRegisterPage::isBusy() const
{
    return m_watcher.container().read(authNotifierProvider) == PAuthState::loading;
}

void PRegisterPage::render()
{
    m_watcher.beginRender();
    const bool busy = m_watcher.watch(authNotifierProvider) == PAuthState::loading;

    m_frame->setTitle(PAuthenticationStrings::tr(PAuthenticationStrings::createYourAccountTitle, this));
    m_frame->setSubtitle(PAuthenticationStrings::tr(PAuthenticationStrings::registerSubtitle, this));
    m_frame->setBadge(std::nullopt);
    m_frame->setBackButtonShown(true);
    m_frame->setHeroTitle(PAuthenticationStrings::tr(PAuthenticationStrings::launchPolishedWorkflowHero, this));
    m_frame->setHeroDescription(
        PAuthenticationStrings::tr(PAuthenticationStrings::createWorkspaceHeroDescription, this));

    m_name->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::name, this));
    m_name->setPlaceholder(PAuthenticationStrings::tr(PAuthenticationStrings::yourNameHint, this));
    m_email->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::email, this));
    m_email->setPlaceholder(PGeneralStrings::tr(PGeneralStrings::emailPlaceholder, this));
    m_password->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::password, this));
    m_confirmation->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::confirmPassword, this));
    m_newsletter->setText(PAuthenticationStrings::tr(PAuthenticationStrings::newsletterSubscribe, this));
    m_legalText->setText(legalSentence(this));
    m_termsBox->setStyleSheet(QStringLiteral("QFrame#registerTermsBox { background-color: %1; border: 1px solid %2; "
                                             "border-radius: 16px; }")
                                  .arg(PThemeStyleSheet::css(PColorScheme::of(PColors::isDark(this)).surfaceContainerLowest),
                                       PThemeStyleSheet::css(PColors::border(this))));
    m_submit->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::createAccountButton, this));
    m_haveAccount->setText(PAuthenticationStrings::tr(PAuthenticationStrings::alreadyHaveAccount, this) +
                           QLatin1Char(' '));
    m_login->setText(PAuthenticationStrings::tr(PAuthenticationStrings::login, this));

    m_submit->setBusy(busy);
    m_login->setEnabled(!busy);
    m_form->setSubmitEnabled(!busy);
}

void PRegisterPage::back()
{
    m_navigation.popOrGo(QStringLiteral("/login"));
}

void PRegisterPage::legalLinkActivated(const QString &link)
{
    if (link == acceptLink)
        m_terms->toggle();
    else if (link == termsLink)
        PAsync::fireAndForget(openLegalLink(&getTermsAndConditionsURL));
    else if (link == privacyLink)
        PAsync::fireAndForget(openLegalLink(&getPrivacyPolicyURL));
}

void PRegisterPage::submit()
{
    if (isBusy())
        return;
    const auto nameError = PAuthFormRules::name(m_name->text());
    const auto emailError = PAuthFormRules::email(m_email->text());
    const auto passwordError = PAuthFormRules::newPassword(m_password->text());
    const auto confirmationError = PAuthFormRules::confirmation(m_confirmation->text(), m_password->text());
    m_name->setError(ruleText(nameError, this));
    m_email->setError(ruleText(emailError, this));
    m_password->setError(ruleText(passwordError, this));
    m_confirmation->setError(ruleText(confirmationError, this));
    if (nameError || emailError || passwordError || confirmationError)
        return;

    if (!m_terms->isChecked()) {
        m_watcher.container().read(messageToastProvider)
            ->showInfo(this, PAuthenticationStrings::tr(PAuthenticationStrings::pleaseAcceptTerms, this));
        return;
    }

    // The interface language as a supported tag.
    const QString pageTag = PLocalization::localeTag(PLocalization::of(this).locale());
    const QString languageTag = PLocalization::localeTag(PLocalization::localeForLanguageCode(pageTag));
    PAsync::fireAndForget(signUp(m_email->text().trimmed(), m_password->text(), m_name->text().trimmed(),
                                 languageTag, m_newsletter->isChecked()));
}

QCoro::Task<void> PRegisterPage::signUp(QString email, QString password, QString name, QString languageTag,
                                        bool newsletter)
{
    QPointer<PRegisterPage> self(this);
    ProviderContainer &container = m_watcher.container();
    std::exception_ptr error;
    try {
        co_await container.notifier(authNotifierProvider).signUp(email, password, name, languageTag, newsletter);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    const std::shared_ptr<PMessageToast> toasts = container.read(messageToastProvider);
    if (error) {
        // AuthNotifier has reported the failure already.
        const QString fallback = PAuthenticationStrings::tr(PAuthenticationStrings::accountCreationFailed, this);
        toasts->showError(this, PAppError::message(error, fallback));
        co_return;
    }
    if (container.read(authNotifierProvider) == PAuthState::authenticated) {
        // The backend needed no confirmation. (The desktop has no password autofill service.)
        m_navigation.go(QStringLiteral("/"));
        co_return;
    }
    toasts->showSuccess(this, PAuthenticationStrings::tr(PAuthenticationStrings::accountCreatedVerifyEmail, this));
    m_navigation.go(QStringLiteral("/verify-email?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email)));
}

QCoro::Task<void> PRegisterPage::openLegalLink(LegalLookup lookup)
{
    QPointer<PRegisterPage> self(this);
    ProviderContainer &container = m_watcher.container();
    const PLocale locale = PLocalization::of(this).locale();
    std::exception_ptr error;
    bool opened = false;
    try {
        const QUrl url = co_await lookup(locale);
        opened = co_await launchExternalURL(url);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    const QString fallback = PAuthenticationStrings::tr(PAuthenticationStrings::openLegalLinkFailed, this);
    if (error)
        container.read(messageToastProvider)->showError(this, PAppError::message(error, fallback));
    else if (!opened)
        container.read(messageToastProvider)->showError(this, fallback);
}

void PRegisterPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        render();
}
