/*
 * Finishes an email address change from an account link. It reads the link's token from the page's
 * location and sends it, with the current locale tag, through the auth notifier. A status view
 * inside an account frame shows progress, success or failure. m_started, m_processing, m_succeeded
 * and m_error hold the state, and render draws from those flags alone. A route with a new token
 * resets them and starts again. The status button goes to /login, while the frame's back button
 * runs the exit account action.
 */
#include "app/features/authentication/ui/complete_email_change_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/ui/account_link.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/auth_status_view.h"
#include "app/features/authentication/ui/exit_account_action.h"
#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/locale/localization.h"
#include "app/ui/navigation.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/router/route_state.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

PCompleteEmailChangePage::PCompleteEmailChangePage(ProviderContainer &container, PNavigation &navigation,
                                                   QUrl location, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigation(navigation)
    , m_location(std::move(location))
{
    setObjectName(QStringLiteral("completeEmailChangePage"));
    // The view is created without a parent and handed to PAuthFrame as its content.
    m_status = new PAuthStatusView(QStringLiteral("emailChangeComplete"));
    connect(m_status, &PAuthStatusView::buttonClicked, this, [this] { m_navigation.go(QStringLiteral("/login")); });
    m_frame = new PAuthFrame(m_status, this);
    m_frame->setBackAction([this] { back(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    render();

    // After the first frame: the page shows its progress before anything is sent.
    QTimer::singleShot(0, this, &PCompleteEmailChangePage::start);
}

PCompleteEmailChangePage::~PCompleteEmailChangePage() = default;

void PCompleteEmailChangePage::setRouteState(const PRouteState &state)
{
    // Only a changed token counts as a new link; any other change to the URI is stored without
    // starting again.
    const bool newLink = accountLinkToken(state.uri) != accountLinkToken(m_location);
    m_location = state.uri;
    if (!newLink)
        return;
    // Returns to the state before sending and schedules start after the next frame, as the
    // constructor does.
    m_started = false;
    m_processing = true;
    m_succeeded = false;
    m_error.reset();
    render();
    QTimer::singleShot(0, this, &PCompleteEmailChangePage::start);
}

void PCompleteEmailChangePage::start()
{
    // start runs once per link, even if it was queued more than once.
    if (m_started)
        return;
    m_started = true;
    const std::optional<QString> token = accountLinkToken(m_location);
    // Without a token the page fails at once with the invalid-token message, and nothing is sent.
    if (!token) {
        m_processing = false;
        m_succeeded = false;
        m_error = PSettingsStrings::tr(PSettingsStrings::emailChangeInvalidToken, this);
        render();
        return;
    }
    // The task is not awaited; it reports back only through the page's fields and render.
    PAsync::fireAndForget(complete(*token, PLocalization::localeTag(PLocalization::of(this).locale())));
}

QCoro::Task<void> PCompleteEmailChangePage::complete(QString token, QString languageTag)
{
    // The page may be destroyed while the request is pending, and the QPointer shows whether it
    // still exists when the await returns.
    QPointer<PCompleteEmailChangePage> self(this);
    ProviderContainer &container = m_container;
    std::exception_ptr error;
    try {
        co_await container.notifier(authNotifierProvider).completeEmailChange(token, languageTag);
    } catch (...) {
        error = std::current_exception();
    }
    // The result is dropped if the page is gone or its location now holds another token, so an old
    // reply never overwrites a newer link's state.
    if (!self || accountLinkToken(m_location) != token)
        co_return;
    m_processing = false;
    if (error) {
        // AuthNotifier has reported the failure already.
        m_succeeded = false;
        // The message is built from the caught exception, with the generic failure string passed
        // alongside.
        m_error = PAppError::message(error, PSettingsStrings::tr(PSettingsStrings::emailChangeFailed, this));
    } else {
        m_succeeded = true;
    }
    render();
}

void PCompleteEmailChangePage::render()
{
    // Badge, empty subtitle and back button are the same in every state; only the title, icon,
    // message and button change.
    const QString changeEmail = PSettingsStrings::tr(PSettingsStrings::changeEmailAddress, this);
    m_frame->setBadge(changeEmail);
    m_frame->setSubtitle(QString());
    m_frame->setBackButtonShown(true);
    const QString backToSignIn = PAuthenticationStrings::tr(PAuthenticationStrings::backToSignIn, this);
    if (m_processing) {
        m_frame->setTitle(changeEmail);
        m_status->showProgress();
        m_status->setMessage(changeEmail);
        // There is no button while processing; both outcomes offer the way back to sign-in.
        m_status->setButtonText(std::nullopt);
    } else if (m_succeeded) {
        const QString success = PSettingsStrings::tr(PSettingsStrings::emailChangeSuccess, this);
        m_frame->setTitle(success);
        m_status->showIcon(PAppIcons::Kind::CheckCircle, PAuthStatusView::Tone::Positive);
        m_status->setMessage(success);
        m_status->setButtonText(backToSignIn);
    } else {
        const QString failed = PSettingsStrings::tr(PSettingsStrings::emailChangeFailed, this);
        m_frame->setTitle(failed);
        m_status->showIcon(PAppIcons::Kind::Error, PAuthStatusView::Tone::Error);
        // The error's own message is shown when there is one, otherwise the generic failure text.
        m_status->setMessage(m_error.value_or(failed));
        m_status->setButtonText(backToSignIn);
    }
}

void PCompleteEmailChangePage::back()
{
    // Back leaves through the exit account action with the auth notifier, not straight to /login
    // as the status button does.
    exitAccountAction(m_navigation, m_container.read(authNotifierProvider));
}

void PCompleteEmailChangePage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // After a language change, every text is translated again from the same state.
    if (event->type() == QEvent::LanguageChange)
        render();
}
