/*
 * Shows the last confirmation of an account-deletion link and runs the deletion through the auth
 * notifier. The state lives in m_processing, m_deleted and m_error. view() turns it into one of
 * four views, and render() redraws from that view alone, so each state change ends with a render
 * call. The status button drives the flow: in the confirm view it starts deleteAccount, which runs
 * complete() detached; in the deleted and error views it goes to "/login". Only a change of the
 * link's token resets the state.
 */
#include "app/features/authentication/ui/verify_account_deletion_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/ui/account_link.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/auth_status_view.h"
#include "app/features/authentication/ui/exit_account_action.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/navigation.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/router/route_state.h"

#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

PVerifyAccountDeletionPage::PVerifyAccountDeletionPage(ProviderContainer &container, PNavigation &navigation,
                                                       QUrl location, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigation(navigation)
    , m_location(std::move(location))
{
    setObjectName(QStringLiteral("verifyAccountDeletionPage"));
    m_status = new PAuthStatusView(QStringLiteral("deleteAccount"));
    connect(m_status, &PAuthStatusView::buttonClicked, this, &PVerifyAccountDeletionPage::buttonClicked);
    m_frame = new PAuthFrame(m_status, this);
    // The back step passes m_deleted on to exitAccountAction.
    m_frame->setBackAction([this] { back(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // All flags start unset, so the first render shows the confirm view.
    render();
}

PVerifyAccountDeletionPage::~PVerifyAccountDeletionPage() = default;

void PVerifyAccountDeletionPage::setRouteState(const PRouteState &state)
{
    // The new location is always stored, but the state is kept unless the token differs. Coming
    // back to the same link keeps a finished deletion or error on screen. A token that appears or
    // disappears counts as a change.
    const bool newLink = accountLinkToken(state.uri) != accountLinkToken(m_location);
    m_location = state.uri;
    if (!newLink)
        return;
    m_processing = false;
    m_deleted = false;
    m_error.reset();
    render();
}

PVerifyAccountDeletionPage::View PVerifyAccountDeletionPage::view() const
{
    // The order sets the priority: a running request hides a stale error, and the error view shows
    // only when nothing else is set.
    if (m_processing)
        return View::processing;
    if (m_deleted)
        return View::deleted;
    if (m_error)
        return View::error;
    return View::confirm;
}

void PVerifyAccountDeletionPage::buttonClicked()
{
    switch (view()) {
    case View::confirm:
        deleteAccount();
        break;
    case View::processing:
        break;
    case View::deleted:
    case View::error:
        m_navigation.go(QStringLiteral("/login"));
        break;
    }
}

void PVerifyAccountDeletionPage::deleteAccount()
{
    // Blocks a second request while one is running or once the account is gone.
    if (m_processing || m_deleted)
        return;
    m_processing = true;
    m_deleted = false;
    m_error.reset();
    const std::optional<QString> token = accountLinkToken(m_location);
    // A link without a token never reaches the backend and goes straight to the error view.
    if (!token) {
        m_processing = false;
        m_error = PSettingsStrings::tr(PSettingsStrings::deleteAccountError, this);
        render();
        return;
    }
    // The progress view is drawn before the detached request starts.
    render();
    PAsync::fireAndForget(complete(*token));
}

QCoro::Task<void> PVerifyAccountDeletionPage::complete(QString token)
{
    // The page may be destroyed while the request is awaited, and the QPointer records whether it
    // still exists.
    QPointer<PVerifyAccountDeletionPage> self(this);
    ProviderContainer &container = m_container;
    std::exception_ptr error;
    try {
        co_await container.notifier(authNotifierProvider).completeAccountDeletion(token);
    } catch (...) {
        error = std::current_exception();
    }
    // The outcome applies only if the page survived and still holds the same token. After
    // setRouteState moves to another link, the old result is dropped and the new link's confirm
    // state stays untouched.
    if (!self || accountLinkToken(m_location) != token)
        co_return;
    m_processing = false;
    if (error) {
        // AuthNotifier has reported the failure already.
        m_deleted = false;
        m_error = PAppError::message(error, PSettingsStrings::tr(PSettingsStrings::deleteAccountError, this));
    } else {
        m_deleted = true;
    }
    render();
}

void PVerifyAccountDeletionPage::render()
{
    const QString deleteAccount = PSettingsStrings::tr(PSettingsStrings::deleteAccount, this);
    m_frame->setBadge(deleteAccount);
    m_frame->setSubtitle(QString());
    m_frame->setBackButtonShown(true);
    const QString backToSignIn = PAuthenticationStrings::tr(PAuthenticationStrings::backToSignIn, this);
    QPushButton *button = m_status->button();
    // The style sheet is cleared on every render, so the error colours of the confirm view do not
    // stay on the button in the other views.
    button->setStyleSheet(QString());
    switch (view()) {
    case View::confirm: {
        m_frame->setTitle(deleteAccount);
        m_status->showIcon(PAppIcons::Kind::Warning, PAuthStatusView::Tone::Warning);
        m_status->setMessage(PSettingsStrings::tr(PSettingsStrings::deleteAccountConfirmMessage, this));
        m_status->setButtonText(deleteAccount);
        // The destructive action takes the error colour.
        const PColorScheme scheme = PColorScheme::of(PColors::isDark(this));
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                                  .arg(PThemeStyleSheet::css(scheme.error), PThemeStyleSheet::css(scheme.onError)));
        break;
    }
    case View::processing: {
        const QString text = PSettingsStrings::tr(PSettingsStrings::verifyAccountDeletion, this);
        m_frame->setTitle(text);
        m_status->showProgress();
        m_status->setMessage(text);
        m_status->setButtonText(std::nullopt);
        break;
    }
    case View::deleted: {
        const QString text = PSettingsStrings::tr(PSettingsStrings::deleteAccountSuccess, this);
        m_frame->setTitle(text);
        m_status->showIcon(PAppIcons::Kind::CheckCircle, PAuthStatusView::Tone::Positive);
        m_status->setMessage(text);
        m_status->setButtonText(backToSignIn);
        break;
    }
    case View::error: {
        m_frame->setTitle(PSettingsStrings::tr(PSettingsStrings::deleteAccountError, this));
        m_status->showIcon(PAppIcons::Kind::Error, PAuthStatusView::Tone::Error);
        m_status->setMessage(m_error.value_or(QString()));
        m_status->setButtonText(backToSignIn);
        break;
    }
    }
}

void PVerifyAccountDeletionPage::back()
{
    exitAccountAction(m_navigation, m_container.read(authNotifierProvider), m_deleted);
}

void PVerifyAccountDeletionPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // render reads the translations and the colour scheme anew each time, so this refreshes both.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        render();
}
