/*
 * Lets the owner enter a new e-mail address and requests a verification mail for it with the
 * one-time token of the page's location. The frame shows either the form or the sent view, and
 * render() picks between them from m_sent. submit() validates the field, checks the token, marks
 * the page busy and starts send(). send() awaits the request and stores either the error text or
 * the sent address, then renders again. setRouteState() resets everything when the location's
 * token changes, and a reply for an older token is dropped.
 */
#include "app/features/settings/ui/account/verify_email_change_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/settings/ui/account/account_link.h"
#include "app/features/authentication/ui/auth_form_rules.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/auth_status_view.h"
#include "app/features/authentication/ui/auth_text_field.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/authentication/ui/exit_account_action.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/locale/localization.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/submit_on_enter.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/router/route_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PVerifyEmailChangePage::PVerifyEmailChangePage(ProviderContainer &container, PNavigation &navigation, QUrl location,
                                               QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_location(std::move(location))
{
    setObjectName(QStringLiteral("verifyEmailChangePage"));

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("emailChangeForm"));
    m_email = new PAuthTextField(QStringLiteral("emailChangeNewEmailField"), PAuthTextField::Kind::Email,
                                 PAppIcons::Kind::Email, form);
    m_errorLabel = new QLabel(form);
    m_errorLabel->setObjectName(QStringLiteral("emailChangeError"));
    // May quote what the backend said: plain text only.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    PTypography::setStyle(m_errorLabel, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_errorLabel, PTypography::TextColor::Error);
    // Hidden until render() has an error to show.
    m_errorLabel->hide();
    m_save = new PBusyButton(QStringLiteral("emailChangeSubmitButton"), form);
    // Clicks and Enter both go through submit(), whose guards ignore presses while busy or after
    // sending.
    connect(m_save, &QPushButton::clicked, this, &PVerifyEmailChangePage::submit);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_email);
    column->addSpacing(12);
    column->addWidget(m_errorLabel);
    column->addSpacing(12);
    column->addWidget(m_save);
    // Enter in the field, or anywhere in the form, saves.
    m_form = new PSubmitOnEnter(form, [this] { submit(); });

    m_sentView = new PAuthStatusView(QStringLiteral("emailChangeSent"));
    m_sentView->showIcon(PAppIcons::Kind::Email, PAuthStatusView::Tone::Primary);
    // The sent view's only button leads to the login page.
    connect(m_sentView, &PAuthStatusView::buttonClicked, this, [this] { m_navigation.go(QStringLiteral("/login")); });

    m_frame = new PAuthFrame(m_sentView, this);
    m_frame->setContent(m_form);
    m_frame->setBackAction([this] { back(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    render();
}

PVerifyEmailChangePage::~PVerifyEmailChangePage() = default;

void PVerifyEmailChangePage::setRouteState(const PRouteState &state)
{
    // Only tokens are compared, not whole URLs: going from ?token=a&x=1 to ?token=a&x=2 just
    // stores the new location and keeps a sent page as it is.
    const bool newLink = accountLinkToken(state.uri) != accountLinkToken(m_location);
    m_location = state.uri;
    if (!newLink)
        return;
    // Cleared so that a reply still in flight for the old token cannot block the new form; send()
    // drops that reply by comparing tokens.
    m_submitting = false;
    m_sent = false;
    m_sentEmail.reset();
    m_error.reset();
    render();
}

void PVerifyEmailChangePage::render()
{
    const QString title = PSettingsStrings::tr(PSettingsStrings::changeEmailAddress, this);
    m_frame->setTitle(title);
    m_frame->setBadge(title);
    m_frame->setBackButtonShown(true);
    m_frame->setHeroTitle(std::nullopt);
    m_frame->setHeroDescription(std::nullopt);

    m_email->setLabel(PSettingsStrings::tr(PSettingsStrings::newEmailAddress, this));
    m_email->setPlaceholder(PGeneralStrings::tr(PGeneralStrings::emailPlaceholder, this));
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_save->setLabel(PGeneralStrings::tr(PGeneralStrings::save, this));
    m_save->setBusy(m_submitting);

    // Built on every render; the address is empty until a send succeeds, and the text shows only
    // once m_sent is set.
    const QString sentText = PSettingsStrings::trArgs(PSettingsStrings::emailChangeVerificationSent, this,
                                                      {{QStringLiteral("email"), m_sentEmail.value_or(QString())}});
    m_sentView->setMessage(sentText);
    m_sentView->setButtonText(PAuthenticationStrings::tr(PAuthenticationStrings::backToSignIn, this));

    if (m_sent) {
        m_frame->setSubtitle(sentText);
        m_frame->setContent(m_sentView);
    } else {
        m_frame->setSubtitle(PSettingsStrings::tr(PSettingsStrings::emailChangeEnterNewEmailMessage, this));
        m_frame->setContent(m_form);
    }
}

void PVerifyEmailChangePage::submit()
{
    // Ignores Enter or clicks while a request runs and after the mail was sent.
    if (m_submitting || m_sent)
        return;
    const auto emailError = PAuthFormRules::email(m_email->text());
    m_email->setError(PAuthFormRules::text(emailError, this));
    if (emailError)
        return;
    const std::optional<QString> token = accountLinkToken(m_location);
    // Without a token no request is sent; the error appears in the label between the field and the
    // button.
    if (!token) {
        m_error = PSettingsStrings::tr(PSettingsStrings::emailChangeInvalidToken, this);
        render();
        return;
    }
    // The request and the sent message carry the trimmed address.
    const QString email = m_email->text().trimmed();
    m_submitting = true;
    m_error.reset();
    render();
    PAsync::fireAndForget(send(email, *token, PLocalization::localeTag(PLocalization::of(this).locale())));
}

QCoro::Task<void> PVerifyEmailChangePage::send(QString email, QString token, QString languageTag)
{
    POwnerAction::starts();
    // AuthNotifier reports a failure; the page shows it under the field.
    auto request = container().notifier(authNotifierProvider).requestEmailChangeVerification(token, email, languageTag);
    auto run = awaitAction(std::move(request));
    const PScreenActionResult sent = co_await std::move(run);
    // Drops the reply when the page is gone or the location now carries another token, for example
    // after a second link arrived during the request.
    if (sent.screenGone || accountLinkToken(m_location) != token)
        co_return;
    // Cleared here only for the current token; setRouteState() already cleared it for a replaced
    // one.
    m_submitting = false;
    if (sent.failure) {
        // A failure the user texts do not cover falls back to the generic change-failed text.
        m_error = PAppError::writeMessage(sent.failure, PSettingsStrings::tr(PSettingsStrings::emailChangeFailed, this));
    } else {
        m_sent = true;
        // The sent message names the address that was actually sent, not whatever the field holds
        // later.
        m_sentEmail = email;
    }
    render();
}

void PVerifyEmailChangePage::back()
{
    exitAccountAction(m_navigation, container().read(authNotifierProvider));
}

void PVerifyEmailChangePage::showEvent(QShowEvent *event)
{
    PScreen::showEvent(event);
    // The field takes the focus when the page opens.
    if (!m_focused) {
        m_focused = true;
        m_email->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}
