/*
 * Shows the password reset page in one of two modes, fixed at construction: request mode builds an
 * e-mail form and a "sent" view, and update mode builds a new-password form plus verifying,
 * link-error and done views. Every view is handed to the frame once; render derives the current
 * View from the page's flags, tokens and (in update mode) the auth state, then picks the frame's
 * content and texts. Actions run as fire-and-forget coroutines that set the flags and call render
 * again. Each returns at once when the screen is gone, and a counter lets only the newest token
 * verification change the page.
 */
#include "app/features/authentication/ui/password_reset_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/domain/password_reset_rules.h"
#include "app/features/authentication/ui/auth_form_rules.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/auth_text_field.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/authentication/ui/exit_account_action.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/submit_on_enter.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/router/route_state.h"
#include "platform/widgets/spinner.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Used both as the label's fixed size and as the pixmap size in render, so each state icon fills
// its label exactly.
constexpr int stateIconSize = 56;

// The role is stored as a dynamic property under PThemeStyleSheet::roleProperty. Every role except
// "text" gets a 48-pixel minimum height; the callers here pass only "filled" or "outlined", so
// each of their buttons gets it.
QPushButton *roleButton(const QString &objectName, const QString &role, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setProperty(PThemeStyleSheet::roleProperty, role);
    button->setCursor(Qt::PointingHandCursor);
    if (role != QLatin1String("text"))
        button->setMinimumHeight(48);
    return button;
}

QLabel *stateIcon(const QString &objectName, QWidget *parent)
{
    // Left without a pixmap here; render sets it, with the theme's colour and the screen's pixel
    // ratio.
    auto *icon = new QLabel(parent);
    icon->setObjectName(objectName);
    icon->setFixedSize(stateIconSize, stateIconSize);
    return icon;
}

QLabel *stateMessage(const QString &objectName, QWidget *parent)
{
    // Used for both the sent and the done message; both are centred and wrapped under the icon.
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    // The sent state quotes the typed address: plain text only.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    PTypography::setStyle(label, PTextTheme::Style::BodyLarge);
    return label;
}

QVBoxLayout *column(QWidget *widget)
{
    // Zero margins and spacing, so each view's gaps come only from its own addSpacing calls.
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

QString passwordUpdateErrorMessage(const QObject *context, const std::exception_ptr &error)
{
    // A reused password gets its own sentence; any other failure goes through
    // PAppError::writeMessage, with passwordUpdateFailed as the fallback text. `context` is only
    // the object the strings are translated for.
    if (isReusedPasswordUpdateError(error))
        return PAuthenticationStrings::tr(PAuthenticationStrings::newPasswordSameAsOld, context);
    return PAppError::writeMessage(error, PAuthenticationStrings::tr(PAuthenticationStrings::passwordUpdateFailed, context));
}

PPasswordResetPage::PPasswordResetPage(ProviderContainer &container, PNavigation &navigation,
                                       PPasswordResetMode mode, QUrl location, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_mode(mode)
    , m_location(std::move(location))
{
    setObjectName(QStringLiteral("passwordResetPage"));
    // Created without content; each build step hands its views to the frame, and render switches
    // between them.
    m_frame = new PAuthFrame(nullptr, this);
    m_frame->setBackAction([this] { back(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // Only the chosen mode's widgets are built, and the other mode's pointers stay null. render
    // therefore handles request mode first and returns before it touches any update-mode widget.
    if (m_mode == PPasswordResetMode::request)
        buildRequestViews();
    else
        buildUpdateViews();

    // The link's token is checked before the page is first drawn.
    startTokenVerification();
    // The notes and the state icons take their colours from the theme.
    followTheme();
    render();
}

PPasswordResetPage::~PPasswordResetPage() = default;

void PPasswordResetPage::buildRequestViews()
{
    m_requestForm = new QWidget;
    m_requestForm->setObjectName(QStringLiteral("passwordResetRequestForm"));
    m_email = new PAuthTextField(QStringLiteral("passwordResetEmailField"), PAuthTextField::Kind::Email,
                                 PAppIcons::Kind::Email, m_requestForm);
    m_securityNote = new QLabel(m_requestForm);
    m_securityNote->setObjectName(QStringLiteral("passwordResetSecurityNote"));
    m_securityNote->setTextFormat(Qt::PlainText);
    m_securityNote->setWordWrap(true);
    PTypography::setStyle(m_securityNote, PTextTheme::Style::BodyMedium);
    m_send = new PBusyButton(QStringLiteral("passwordResetSendButton"), m_requestForm);
    connect(m_send, &QPushButton::clicked, this, &PPasswordResetPage::sendResetEmail);
    QVBoxLayout *form = column(m_requestForm);
    form->addWidget(m_email);
    form->addSpacing(16);
    form->addWidget(m_securityNote);
    form->addSpacing(20);
    form->addWidget(m_send);
    auto *submitOnEnter = new PSubmitOnEnter(m_requestForm, [this] { sendResetEmail(); });
    submitOnEnter->setObjectName(QStringLiteral("passwordResetRequestSubmit"));
    // From here m_requestForm names the PSubmitOnEnter object, which calls sendResetEmail on
    // Enter. That object is what the frame receives and what render switches to.
    m_requestForm = submitOnEnter;

    m_sent = new QWidget;
    m_sent->setObjectName(QStringLiteral("passwordResetSentView"));
    m_sentIcon = stateIcon(QStringLiteral("passwordResetSentIcon"), m_sent);
    m_sentMessage = stateMessage(QStringLiteral("passwordResetSentMessage"), m_sent);
    m_sentBack = roleButton(QStringLiteral("passwordResetBackToSignInButton"), QStringLiteral("filled"), m_sent);
    // Uses go rather than popOrGo: after a sent mail the way back leads to sign-in, whatever page
    // came before.
    connect(m_sentBack, &QPushButton::clicked, this, [this] { m_navigation.go(QStringLiteral("/login")); });
    QVBoxLayout *sent = column(m_sent);
    sent->addWidget(m_sentIcon, 0, Qt::AlignHCenter);
    sent->addSpacing(16);
    sent->addWidget(m_sentMessage);
    sent->addSpacing(24);
    sent->addWidget(m_sentBack);

    // Both parts live in the frame from now on; it shows one at a time.
    m_frame->setContent(m_sent);
    // The form is given last, so it is what the frame holds until render picks the view.
    m_frame->setContent(m_requestForm);
}

void PPasswordResetPage::buildUpdateViews()
{
    m_updateForm = new QWidget;
    m_updateForm->setObjectName(QStringLiteral("passwordResetUpdateForm"));
    m_newPassword = new PAuthTextField(QStringLiteral("passwordResetNewPasswordField"),
                                       PAuthTextField::Kind::Password, PAppIcons::Kind::Lock, m_updateForm);
    m_confirmation = new PAuthTextField(QStringLiteral("passwordResetConfirmPasswordField"),
                                        PAuthTextField::Kind::Password, PAppIcons::Kind::Lock, m_updateForm);
    // Moves on from the new password to the confirmation field, in the same order as the layout.
    m_newPassword->setNextField(m_confirmation->lineEdit());
    m_update = new PBusyButton(QStringLiteral("passwordResetUpdateButton"), m_updateForm);
    connect(m_update, &QPushButton::clicked, this, &PPasswordResetPage::updatePassword);
    QVBoxLayout *form = column(m_updateForm);
    form->addWidget(m_newPassword);
    form->addSpacing(16);
    form->addWidget(m_confirmation);
    form->addSpacing(24);
    form->addWidget(m_update);
    auto *submitOnEnter = new PSubmitOnEnter(m_updateForm, [this] { updatePassword(); });
    submitOnEnter->setObjectName(QStringLiteral("passwordResetUpdateSubmit"));
    // As in request mode, the member now names the Enter-handling wrapper, which calls
    // updatePassword; the frame is given the wrapper.
    m_updateForm = submitOnEnter;

    m_verifyingView = new QWidget;
    m_verifyingView->setObjectName(QStringLiteral("passwordResetVerifyingView"));
    m_verifyingSpinner = new PSpinner(m_verifyingView);
    m_verifyingSpinner->setObjectName(QStringLiteral("passwordResetVerifyingProgress"));
    QVBoxLayout *verifying = column(m_verifyingView);
    // The spinner gets 16 pixels above and below, so the verifying state is not flush with the
    // frame's header.
    verifying->setContentsMargins(0, 16, 0, 16);
    verifying->addWidget(m_verifyingSpinner, 0, Qt::AlignHCenter);

    m_linkError = new QWidget;
    m_linkError->setObjectName(QStringLiteral("passwordResetLinkErrorView"));
    m_retry = roleButton(QStringLiteral("passwordResetRetryButton"), QStringLiteral("filled"), m_linkError);
    connect(m_retry, &QPushButton::clicked, this, &PPasswordResetPage::retry);
    m_requestLink = roleButton(QStringLiteral("passwordResetRequestLinkButton"), QStringLiteral("outlined"), m_linkError);
    // Opens the request mode of this page, where a new link can be asked for.
    connect(m_requestLink, &QPushButton::clicked, this, [this] { m_navigation.go(QStringLiteral("/password-reset")); });
    QVBoxLayout *linkError = column(m_linkError);
    linkError->addWidget(m_retry);
    linkError->addSpacing(12);
    linkError->addWidget(m_requestLink);

    m_doneView = new QWidget;
    m_doneView->setObjectName(QStringLiteral("passwordResetDoneView"));
    m_doneIcon = stateIcon(QStringLiteral("passwordResetDoneIcon"), m_doneView);
    m_doneMessage = stateMessage(QStringLiteral("passwordResetDoneMessage"), m_doneView);
    m_continue = roleButton(QStringLiteral("passwordResetContinueButton"), QStringLiteral("filled"), m_doneView);
    // The done state leads into the app at "/".
    connect(m_continue, &QPushButton::clicked, this, [this] { m_navigation.go(QStringLiteral("/")); });
    QVBoxLayout *done = column(m_doneView);
    done->addWidget(m_doneIcon, 0, Qt::AlignHCenter);
    done->addSpacing(16);
    done->addWidget(m_doneMessage);
    done->addSpacing(24);
    done->addWidget(m_continue);

    // All four update views go to the frame, with the form last so that it is held until the first
    // render.
    for (QWidget *view : {m_doneView, m_verifyingView, m_linkError, m_updateForm})
        m_frame->setContent(view);
}

void PPasswordResetPage::setLocation(const QUrl &location)
{
    // A new token starts its own verification. startTokenVerification skips a token that is
    // pending, verified or set aside, so repeating the same location changes nothing.
    m_location = location;
    startTokenVerification();
    render();
}

void PPasswordResetPage::setRouteState(const PRouteState &state)
{
    setLocation(state.uri);
}

std::optional<QString> PPasswordResetPage::locationToken() const
{
    // nullopt when passwordRecoveryTokenHashFromUri finds no token in the location. currentView
    // and the verification steps all read the token from here.
    return passwordRecoveryTokenHashFromUri(m_location);
}

bool PPasswordResetPage::locationHasError() const
{
    // hasQueryItem is true for a key that is present even with an empty value, so "?error=" alone
    // counts as an error.
    const QUrlQuery query(m_location);
    return query.hasQueryItem(QStringLiteral("error")) || query.hasQueryItem(QStringLiteral("error_code")) ||
           query.hasQueryItem(QStringLiteral("error_description"));
}

PPasswordResetPage::View PPasswordResetPage::currentView(PAuthState state) const
{
    // Request mode has only two states: the form until a mail was sent, then the sent view.
    if (m_mode == PPasswordResetMode::request)
        return m_done ? View::requestSent : View::requestForm;
    if (m_done)
        return View::updateDone;
    const std::optional<QString> token = locationToken();
    // The verifying view also covers a token that is not yet checked, not set aside and not
    // failed, before its check starts. Example: token A was verified and the location changes to
    // B; B differs from m_verifiedToken, so the spinner shows at once.
    if (m_verifying || (token && token != m_verifiedToken && token != m_setAsideToken && !m_verificationFailed))
        return View::updateVerifying;
    // A recovery session lets the owner set a new password, and so does a signed-in owner, whose
    // link was set aside. Any other state without a pending check means the link is unusable.
    if (state == PAuthState::passwordRecovery || state == PAuthState::authenticated)
        return View::updateForm;
    return View::updateLinkError;
}

void PPasswordResetPage::render()
{
    const auto tr = [this](PAuthenticationStrings::Key key) { return PAuthenticationStrings::tr(key, this); };
    watcher().beginRender();
    // Request mode never reads the auth state; currentView does not look at it for that mode.
    PAuthState state = PAuthState::unauthenticated;
    if (m_mode == PPasswordResetMode::update)
        state = watcher().watch(authNotifierProvider);
    // Stored so that updatePassword can act only while the form is really shown.
    m_view = currentView(state);

    const qreal ratio = devicePixelRatioF();
    m_frame->setBadge(tr(PAuthenticationStrings::passwordRecoveryBadge));
    m_frame->setBackButtonShown(true);

    if (m_mode == PPasswordResetMode::request) {
        m_email->setLabel(tr(PAuthenticationStrings::email));
        m_email->setPlaceholder(PGeneralStrings::tr(PGeneralStrings::emailPlaceholder, this));
        m_securityNote->setText(tr(PAuthenticationStrings::resetLinkSecurityNote));
        m_securityNote->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: 14px; "
                                                     "padding: 12px 14px;")
                                          .arg(PThemeStyleSheet::css(PColors::primarySoft(this)),
                                               PThemeStyleSheet::css(PColors::textPrimary(this))));
        m_send->setLabel(tr(PAuthenticationStrings::sendResetLinkButton));
        // The button shows busy while a send is running, so render must follow each change of
        // m_loading.
        m_send->setBusy(m_loading);
        m_sentIcon->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::Email, stateIconSize, PColors::primary(this), ratio));
        // Quotes the field's current text, as typed and untrimmed; it is rebuilt on every render,
        // even while the form shows.
        m_sentMessage->setText(PAuthenticationStrings::trArgs(PAuthenticationStrings::resetEmailSentBody, this,
                                                              {{QStringLiteral("email"), m_email->text()}}));
        m_sentBack->setText(tr(PAuthenticationStrings::backToSignIn));
        if (m_view == View::requestSent) {
            m_frame->setTitle(tr(PAuthenticationStrings::checkYourEmailTitle));
            m_frame->setSubtitle(tr(PAuthenticationStrings::resetLinkOnWaySubtitle));
            m_frame->setContent(m_sent);
        } else {
            m_frame->setTitle(tr(PAuthenticationStrings::resetPassword));
            m_frame->setSubtitle(tr(PAuthenticationStrings::resetPasswordFormSubtitle));
            m_frame->setContent(m_requestForm);
        }
        // Update-mode widgets are null in this mode, so nothing below may run.
        return;
    }

    m_newPassword->setLabel(tr(PAuthenticationStrings::password));
    m_confirmation->setLabel(tr(PAuthenticationStrings::confirmPassword));
    m_update->setLabel(tr(PAuthenticationStrings::updatePasswordButton));
    m_update->setBusy(m_loading);
    m_retry->setText(PGeneralStrings::tr(PGeneralStrings::retry, this));
    m_requestLink->setText(tr(PAuthenticationStrings::sendResetLinkButton));
    m_doneIcon->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::CheckCircle, stateIconSize, PColors::positive(this), ratio));
    m_doneMessage->setText(tr(PAuthenticationStrings::passwordUpdatedBody));
    m_continue->setText(tr(PAuthenticationStrings::continueToApp));

    switch (m_view) {
    case View::updateDone:
        m_frame->setTitle(tr(PAuthenticationStrings::passwordUpdatedTitle));
        m_frame->setSubtitle(tr(PAuthenticationStrings::passwordUpdatedSubtitle));
        m_frame->setContent(m_doneView);
        break;
    case View::updateVerifying:
        m_frame->setTitle(tr(PAuthenticationStrings::resetPassword));
        m_frame->setSubtitle(tr(PAuthenticationStrings::chooseNewPasswordSubtitle));
        m_frame->setContent(m_verifyingView);
        break;
    case View::updateForm:
        m_frame->setTitle(tr(PAuthenticationStrings::chooseNewPasswordTitle));
        m_frame->setSubtitle(tr(PAuthenticationStrings::chooseNewPasswordSubtitle));
        m_frame->setContent(m_updateForm);
        break;
    // Only updateLinkError reaches this branch. A failed verification or an error key in the query
    // counts as an expired link; a missing token otherwise counts as invalid. Example:
    // "?error_code=otp_expired" with no token gives the expired texts and hides Retry.
    default: {
        const bool expired = m_verificationFailed || locationHasError();
        m_frame->setTitle(tr(expired ? PAuthenticationStrings::resetLinkExpiredTitle
                                     : PAuthenticationStrings::resetLinkInvalidTitle));
        m_frame->setSubtitle(tr(expired ? PAuthenticationStrings::resetLinkExpiredSubtitle
                                        : PAuthenticationStrings::resetLinkInvalidSubtitle));
        // Retry is offered only when there is a token to check again and its last check failed.
        m_retry->setVisible(locationToken().has_value() && m_verificationFailed);
        m_frame->setContent(m_linkError);
        break;
    }
    }
}

// ---- update mode: the link's token

void PPasswordResetPage::startTokenVerification()
{
    // Nothing to verify in request mode, and nothing more to do once the password was updated.
    if (m_mode == PPasswordResetMode::request || m_done)
        return;
    const std::optional<QString> token = locationToken();
    // After a success m_pendingToken keeps the token, so it is skipped. A failure clears
    // m_pendingToken, so the same token can be tried again, for example on a language change.
    if (!token || token == m_pendingToken || token == m_verifiedToken || token == m_setAsideToken)
        return;
    // A link never swaps the signed-in account for another one (a reset link can come from anyone):
    // a signed-in owner chooses the password of the account they are in.
    if (container().read(authNotifierProvider) == PAuthState::authenticated) {
        // Remembered so that later calls skip this token and currentView does not show the spinner
        // for it. The owner gets the form as the signed-in account.
        m_setAsideToken = token;
        container().read(loggerProvider)->w(QStringLiteral("PPasswordResetPage: reset link not verified while signed in"));
        return;
    }
    m_pendingToken = token;
    m_verificationFailed = false;
    m_verifying = true;
    // The pre-increment gives this check the newest number; verify drops any result whose number
    // is no longer the latest. The caller renders, since this method does not.
    PAsync::fireAndForget(verify(*token, ++m_verification));
}

void PPasswordResetPage::retry()
{
    // Ignored while a check is running, so one click cannot start two checks.
    if (m_verifying)
        return;
    const std::optional<QString> token = locationToken();
    // Unlike startTokenVerification, this does not skip a pending or set-aside token. It renders
    // at once to show the spinner, then starts the check.
    if (!token || token == m_verifiedToken)
        return;
    m_pendingToken = token;
    m_verificationFailed = false;
    m_verifying = true;
    render();
    POwnerAction::starts();
    PAsync::fireAndForget(verify(*token, ++m_verification));
}

QCoro::Task<void> PPasswordResetPage::verify(QString token, quint64 verification)
{
    // AuthNotifier reports a failure; the link error state shows it.
    auto check = container().notifier(authNotifierProvider).verifyPasswordRecoveryToken(token);
    auto run = awaitAction(std::move(check));
    const PScreenActionResult verified = co_await std::move(run);
    // A newer link took over while this one was checked: its own verification decides.
    if (verified.screenGone || verification != m_verification)
        co_return;
    if (verified.succeeded()) {
        // m_pendingToken keeps the token too; both make startTokenVerification skip it.
        m_verifiedToken = token;
    } else {
        if (m_pendingToken == token)
            m_pendingToken.reset();
        // Makes the link-error view use the expired texts and offer Retry.
        m_verificationFailed = true;
    }
    // Cleared only by the newest check, so the spinner stays while a newer check is still running.
    m_verifying = false;
    render();
}

// ---- request mode: the reset e-mail

void PPasswordResetPage::sendResetEmail()
{
    // Guards against a second send while one runs, and against any send after the mail went out.
    if (m_loading || m_done)
        return;
    const auto emailError = PAuthFormRules::email(m_email->text());
    // The field's error is set on each attempt, so an earlier message is replaced by the current
    // result.
    m_email->setError(PAuthFormRules::text(emailError, this));
    if (emailError)
        return;
    // render runs before the request starts, so the button is busy from the first moment.
    m_loading = true;
    render();
    POwnerAction::starts();
    // The address is sent trimmed; the sent message quotes the field's untrimmed text.
    PAsync::fireAndForget(resetPassword(m_email->text().trimmed()));
}

QCoro::Task<void> PPasswordResetPage::resetPassword(QString email)
{
    auto request = container().notifier(authNotifierProvider).resetPassword(email);
    // On failure m_done stays false, so the form stays with its button usable again.
    auto run = runAction(std::move(request), PAuthenticationStrings::tr(PAuthenticationStrings::resetEmailSendFailed, this));
    const PScreenActionResult sent = co_await std::move(run);
    if (sent.screenGone)
        co_return;
    // A success switches render to the sent view.
    m_done = sent.succeeded();
    m_loading = false;
    render();
}

// ---- update mode: the new password

void PPasswordResetPage::updatePassword()
{
    // m_view comes from the last render, so Enter from the wrapper does nothing while the spinner,
    // link error or done view is shown.
    if (m_loading || m_view != View::updateForm)
        return;
    const auto passwordError = PAuthFormRules::newPassword(m_newPassword->text());
    // The confirmation is checked against the new password's current text. Both errors are shown
    // before returning, so each field's problem appears at once.
    const auto confirmationError = PAuthFormRules::resetConfirmation(m_confirmation->text(), m_newPassword->text());
    m_newPassword->setError(PAuthFormRules::text(passwordError, this));
    m_confirmation->setError(PAuthFormRules::text(confirmationError, this));
    if (passwordError || confirmationError)
        return;
    m_loading = true;
    render();
    POwnerAction::starts();
    PAsync::fireAndForget(applyNewPassword(m_newPassword->text()));
}

QCoro::Task<void> PPasswordResetPage::applyNewPassword(QString password)
{
    auto update = container().notifier(authNotifierProvider).updatePassword(password);
    // The text is asked for only while the page is still there.
    const auto failureText = [this](const std::exception_ptr &error) { return passwordUpdateErrorMessage(this, error); };
    auto run = runAction(std::move(update), failureText, QString());
    const PScreenActionResult updated = co_await std::move(run);
    if (updated.screenGone)
        co_return;
    // The desktop has no password autofill service to hand the new password to.
    m_done = updated.succeeded();
    m_loading = false;
    render();
}

// ---- leaving

void PPasswordResetPage::back()
{
    // Before a mail was sent, back returns to the previous page when there is one, else to
    // sign-in. After sending, it goes straight to sign-in.
    if (m_mode == PPasswordResetMode::request) {
        if (m_done)
            m_navigation.go(QStringLiteral("/login"));
        else
            m_navigation.popOrGo(QStringLiteral("/login"));
        return;
    }
    const PAuthState state = container().read(authNotifierProvider);
    // A recovery session is signed out before the page is left; any other state goes through
    // exitAccountAction.
    if (state == PAuthState::passwordRecovery) {
        POwnerAction::starts(); // the recovery session ends on the backend too
        PAsync::fireAndForget(leaveRecovery());
    }
    else
        exitAccountAction(m_navigation, state);
}

QCoro::Task<void> PPasswordResetPage::leaveRecovery()
{
    // AuthNotifier reports a failure; the recovery session is gone locally either way.
    auto signOut = container().notifier(authNotifierProvider).signOut();
    // awaitAction's outcome is checked only for screenGone, so sign-in opens whether the sign-out
    // succeeded or failed.
    auto run = awaitAction(std::move(signOut));
    const PScreenActionResult signedOut = co_await std::move(run);
    if (!signedOut.screenGone)
        m_navigation.go(QStringLiteral("/login"));
}

// Only a token whose check failed is tried again: startTokenVerification skips a pending, verified
// or set-aside one. The event is still passed on to PScreen.
void PPasswordResetPage::changeEvent(QEvent *event)
{
    // A token whose verification failed is tried again when the page's surroundings change.
    if (event->type() == QEvent::LanguageChange)
        startTokenVerification();
    PScreen::changeEvent(event);
}
