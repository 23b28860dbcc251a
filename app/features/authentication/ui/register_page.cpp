/*
 * Runs the account registration form on top of PAuthFormPage: name, e-mail, password and
 * confirmation fields, a newsletter check box, and a terms box whose sentence holds two legal
 * links. render sets every text and theme colour again; the constructor calls it after
 * followTheme. submit validates all fields, requires the terms box, derives a language tag and
 * starts signUp, which goes to the app or to e-mail verification. A legal link looks up its
 * address for the locale and opens it in the browser, with a toast on failure.
 */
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
#include "app/ui/owner_action.h"
#include "app/ui/widgets/message_toast.h"
#include "app/utils/web_links.h"
#include "platform/async/async.h"
#include "platform/widgets/link_label.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The hrefs of the sentence's anchors; legalLinkActivated compares against these same constants,
// so the two must stay equal.
const QString termsLink = QStringLiteral("terms");
const QString privacyLink = QStringLiteral("privacy");

// The legal sentence: the two pages are its links, the words around them plain text (a click on
// them ticks the terms box, as the pointer's hand over the whole sentence shows).
QString legalSentence(const QWidget *context)
{
    // Colours are read from the theme at call time, so render rebuilds the sentence to follow a
    // theme change.
    const QString plain = PThemeStyleSheet::css(PColors::textPrimary(context));
    const QString link = PThemeStyleSheet::css(PColors::primary(context));
    const auto words = [&plain](PAuthenticationStrings::Key key, const QWidget *ctx) {
        return QStringLiteral("<span style=\"color:%1;\">%2</span>")
            .arg(plain, PAuthenticationStrings::tr(key, ctx).toHtmlEscaped());
    };
    const auto anchor = [&link](const QString &href, PAuthenticationStrings::Key key, const QWidget *ctx) {
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline; font-weight:600;\">%3</a>")
            .arg(href, link, PAuthenticationStrings::tr(key, ctx).toHtmlEscaped());
    };
    // pre-wrap keeps the spaces at the edges of the translated pieces, between the words and the
    // links.
    return QStringLiteral("<span style=\"white-space:pre-wrap;\">") +
           words(PAuthenticationStrings::acceptTermsPrefix, context) +
           anchor(termsLink, PAuthenticationStrings::termsAndConditions, context) +
           words(PAuthenticationStrings::acceptTermsConnector, context) +
           anchor(privacyLink, PAuthenticationStrings::privacyPolicyLower, context) + QStringLiteral("</span>");
}

// Opens a legal page at the address looked up for the locale; `opened` tells whether the browser
// took it.
QCoro::Task<void> lookUpAndLaunch(PRegisterPage::LegalLookup lookup, PLocale locale, bool &opened)
{
    // `opened` is written only after both awaits finish; if the lookup throws, it keeps the
    // caller's value. The caller must keep the bool alive until the task ends.
    const QUrl url = co_await lookup(locale);
    opened = co_await launchExternalURL(url);
}

} // namespace

PRegisterPage::PRegisterPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PAuthFormPage(container, navigation, QStringLiteral("register"), parent)
{
    QWidget *form = this->form();
    m_name = new PAuthTextField(QStringLiteral("registerNameField"), PAuthTextField::Kind::Name,
                                PAppIcons::Kind::Person, form);
    m_email = new PAuthTextField(QStringLiteral("registerEmailField"), PAuthTextField::Kind::Email,
                                 PAppIcons::Kind::Email, form);
    m_password = new PAuthTextField(QStringLiteral("registerPasswordField"), PAuthTextField::Kind::Password,
                                    PAppIcons::Kind::Lock, form);
    m_confirmation = new PAuthTextField(QStringLiteral("registerConfirmPasswordField"),
                                        PAuthTextField::Kind::Password, PAppIcons::Kind::Lock, form);
    // Chains the fields in layout order: name, e-mail, password, confirmation.
    m_name->setNextField(m_email->lineEdit());
    m_email->setNextField(m_password->lineEdit());
    m_password->setNextField(m_confirmation->lineEdit());

    // The box with its sentence beside it, wrapped: a long translation on a narrow window takes a
    // second line rather than widen the form. A click on the sentence ticks the box too.
    m_newsletter = new QCheckBox(form);
    m_newsletter->setObjectName(QStringLiteral("registerNewsletterCheckbox"));
    m_newsletter->setCursor(Qt::PointingHandCursor);
    m_newsletterText = new QLabel(form);
    m_newsletterText->setObjectName(QStringLiteral("registerNewsletterText"));
    m_newsletterText->setTextFormat(Qt::PlainText);
    m_newsletterText->setWordWrap(true);
    m_newsletterText->setCursor(Qt::PointingHandCursor);
    // The filter turns a left click on the sentence into a click on the box; see eventFilter.
    m_newsletterText->installEventFilter(this);
    // The buddy ties the label to the box, for its mnemonic and for assistive technology.
    m_newsletterText->setBuddy(m_newsletter);
    PTypography::setStyle(m_newsletterText, PTextTheme::Style::BodyMedium);
    auto *newsletterRow = new QHBoxLayout;
    newsletterRow->setContentsMargins(0, 0, 0, 0);
    newsletterRow->setSpacing(8);
    newsletterRow->addWidget(m_newsletter, 0, Qt::AlignTop);
    newsletterRow->addWidget(m_newsletterText, 1);

    m_termsBox = new QFrame(form);
    m_termsBox->setObjectName(QStringLiteral("registerTermsBox"));
    m_terms = new QCheckBox(m_termsBox);
    m_terms->setObjectName(QStringLiteral("registerTermsCheckbox"));
    m_terms->setCursor(Qt::PointingHandCursor);
    // Its links are stops for Tab too; Enter opens the one the keyboard is on. The sentence is the
    // box's label: a screen reader names the box by it, and a click on its words ticks the box.
    m_legalText = new PLinkLabel(m_termsBox);
    m_legalText->setObjectName(QStringLiteral("registerLegalText"));
    m_legalText->setWordWrap(true);
    // The label does not open links itself: a click gives the bare "terms" or "privacy" href to
    // legalLinkActivated.
    m_legalText->setOpenExternalLinks(false);
    m_legalText->setCursor(Qt::PointingHandCursor);
    m_legalText->setBuddy(m_terms);
    PTypography::setStyle(m_legalText, PTextTheme::Style::BodyMedium);
    connect(m_legalText, &QLabel::linkActivated, this, &PRegisterPage::legalLinkActivated);
    connect(m_legalText, &PLinkLabel::textClicked, this, [this] {
        // click() toggles the box and emits its signals as a user click would; a disabled box is
        // left alone.
        if (m_terms->isEnabled())
            m_terms->click();
    });
    auto *termsRow = new QHBoxLayout(m_termsBox);
    // The inner margins keep the box and the sentence off the rounded, bordered frame drawn in
    // render.
    termsRow->setContentsMargins(14, 12, 14, 12);
    termsRow->setSpacing(10);
    termsRow->addWidget(m_terms, 0, Qt::AlignTop);
    termsRow->addWidget(m_legalText, 1);

    QVBoxLayout *column = formColumn();
    column->addWidget(m_name);
    column->addSpacing(16);
    column->addWidget(m_email);
    column->addSpacing(16);
    column->addWidget(m_password);
    column->addSpacing(16);
    column->addWidget(m_confirmation);
    column->addSpacing(16);
    column->addLayout(newsletterRow);
    column->addSpacing(12);
    column->addWidget(m_termsBox);
    // Adds the submit button and the footer, with 20 pixels of space above them.
    finishForm(20, QStringLiteral("registerHaveAccountText"), QStringLiteral("registerLoginButton"));
    // The footer's sign-in button and the frame's back arrow both lead back.
    connect(footerButton(), &QPushButton::clicked, this, &PRegisterPage::back);
    frame()->setBackAction([this] { back(); });

    // The legal sentence and the terms box take their colours from the theme.
    followTheme();
    render();
}

PRegisterPage::~PRegisterPage() = default;

bool PRegisterPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release inside the label counts, so dragging the pointer off the label
    // before release does nothing. The event is consumed; anything else goes on to the base class.
    if (watched == m_newsletterText && event->type() == QEvent::MouseButtonRelease && m_newsletter->isEnabled()
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && m_newsletterText->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        m_newsletter->click();
        return true;
    }
    return PAuthFormPage::eventFilter(watched, event);
}

void PRegisterPage::render()
{
    // Applies the busy state first, then sets every text again for the current language and theme.
    renderBusy();

    frame()->setTitle(PAuthenticationStrings::tr(PAuthenticationStrings::createYourAccountTitle, this));
    frame()->setSubtitle(PAuthenticationStrings::tr(PAuthenticationStrings::registerSubtitle, this));
    // This page shows no badge in the frame.
    frame()->setBadge(std::nullopt);
    frame()->setBackButtonShown(true);
    frame()->setHeroTitle(PAuthenticationStrings::tr(PAuthenticationStrings::launchPolishedWorkflowHero, this));
    frame()->setHeroDescription(
        PAuthenticationStrings::tr(PAuthenticationStrings::createWorkspaceHeroDescription, this));

    m_name->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::name, this));
    m_name->setPlaceholder(PAuthenticationStrings::tr(PAuthenticationStrings::yourNameHint, this));
    m_email->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::email, this));
    m_email->setPlaceholder(PGeneralStrings::tr(PGeneralStrings::emailPlaceholder, this));
    m_password->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::password, this));
    m_confirmation->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::confirmPassword, this));
    m_newsletterText->setText(PAuthenticationStrings::tr(PAuthenticationStrings::newsletterSubscribe, this));
    // The check box has no text of its own, so it is named by the sentence beside it.
    m_newsletter->setAccessibleName(m_newsletterText->text());
    m_legalText->setText(legalSentence(this));
    // The box is named by the sentence beside it, as a screen reader says it (Qt names a check box
    // by its own text only; the buddy gives the relation).
    m_terms->setAccessibleName(m_legalText->plainText());
    // The object-name selector styles only the frame itself, not the check box and label inside
    // it.
    m_termsBox->setStyleSheet(QStringLiteral("QFrame#registerTermsBox { background-color: %1; border: 1px solid %2; "
                                             "border-radius: 16px; }")
                                  .arg(PThemeStyleSheet::css(PColorScheme::of(PColors::isDark(this)).surfaceContainerLowest),
                                       PThemeStyleSheet::css(PColors::border(this))));
    submitButton()->setLabel(PAuthenticationStrings::tr(PAuthenticationStrings::createAccountButton, this));
    // The trailing space keeps the footer text apart from the button that follows it.
    footerText()->setText(PAuthenticationStrings::tr(PAuthenticationStrings::alreadyHaveAccount, this) +
                          QLatin1Char(' '));
    footerButton()->setText(PAuthenticationStrings::tr(PAuthenticationStrings::login, this));
}

void PRegisterPage::back()
{
    // Returns to the previous page when there is one, else to sign-in.
    navigation().popOrGo(QStringLiteral("/login"));
}

void PRegisterPage::legalLinkActivated(const QString &link)
{
    // Any href other than the two known ones is ignored.
    if (link == termsLink)
        PAsync::fireAndForget(openLegalLink(&getTermsAndConditionsURL));
    else if (link == privacyLink)
        PAsync::fireAndForget(openLegalLink(&getPrivacyPolicyURL));
}

void PRegisterPage::submit()
{
    // All four checks run and all errors are set before returning, so every field shows its own
    // problem at once.
    const auto nameError = PAuthFormRules::name(m_name->text());
    const auto emailError = PAuthFormRules::email(m_email->text());
    const auto passwordError = PAuthFormRules::newPassword(m_password->text());
    const auto confirmationError = PAuthFormRules::confirmation(m_confirmation->text(), m_password->text());
    m_name->setError(PAuthFormRules::text(nameError, this));
    m_email->setError(PAuthFormRules::text(emailError, this));
    m_password->setError(PAuthFormRules::text(passwordError, this));
    m_confirmation->setError(PAuthFormRules::text(confirmationError, this));
    if (nameError || emailError || passwordError || confirmationError)
        return;

    // The terms are checked only once the fields are valid; a missing tick gets an info toast
    // instead of a field error.
    if (!m_terms->isChecked()) {
        container().read(messageToastProvider)
            ->showInfo(this, PAuthenticationStrings::tr(PAuthenticationStrings::pleaseAcceptTerms, this));
        return;
    }

    // The interface language as a supported tag.
    const QString pageTag = PLocalization::localeTag(PLocalization::of(this).locale());
    // The page locale's tag is mapped through localeForLanguageCode and back to a tag before it is
    // sent.
    const QString languageTag = PLocalization::localeTag(PLocalization::localeForLanguageCode(pageTag));
    // E-mail and name are trimmed; the password is sent exactly as typed.
    PAsync::fireAndForget(signUp(m_email->text().trimmed(), m_password->text(), m_name->text().trimmed(),
                                 languageTag, m_newsletter->isChecked()));
}

QCoro::Task<void> PRegisterPage::signUp(QString email, QString password, QString name, QString languageTag,
                                        bool newsletter)
{
    POwnerAction::starts();
    // AuthNotifier reports a failure itself.
    auto signUp = container().notifier(authNotifierProvider).signUp(email, password, name, languageTag, newsletter);
    auto run =
        runAction(std::move(signUp), PAuthenticationStrings::tr(PAuthenticationStrings::accountCreationFailed, this));
    // A false result means the action failed or the page is gone; its failure text is handled by
    // runAction, so nothing more is done here.
    if (!co_await std::move(run))
        co_return;
    // Signed in straight after sign-up means no confirmation was needed, and the app opens.
    if (container().read(authNotifierProvider) == PAuthState::authenticated) {
        // The backend needed no confirmation. (The desktop has no password autofill service.)
        navigation().go(QStringLiteral("/"));
        co_return;
    }
    container().read(messageToastProvider)
        ->showSuccess(this, PAuthenticationStrings::tr(PAuthenticationStrings::accountCreatedVerifyEmail, this));
    navigation().go(QStringLiteral("/verify-email?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email)));
}

QCoro::Task<void> PRegisterPage::openLegalLink(LegalLookup lookup)
{
    // The same text serves both as runAction's failure text and as the toast when the browser does
    // not take the address.
    const QString failed = PAuthenticationStrings::tr(PAuthenticationStrings::openLegalLinkFailed, this);
    bool opened = false;
    POwnerAction::starts();
    auto open = lookUpAndLaunch(std::move(lookup), PLocalization::of(this).locale(), opened);
    auto run = runAction(std::move(open), failed);
    // Lookup errors go through runAction. A finished task with `opened` false means the launch was
    // refused, which gets its own error toast.
    if (co_await std::move(run) && !opened)
        container().read(messageToastProvider)->showError(this, failed);
}
