#include "app/features/settings/ui/account/account_link_page.h"

#include "app/ui/navigation.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/settings/ui/account/account_link.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/exit_account_action.h"
#include "app/utils/app_error.h"
#include "platform/widgets/reading_order.h"
#include "platform/async/async.h"
#include "platform/router/route_state.h"

#include <QTimer>
#include <QVBoxLayout>

PAccountLinkPage::PAccountLinkPage(ProviderContainer &container, PNavigation &navigation, QUrl location,
                                   Phase initialPhase, const QString &statusPrefix, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_location(std::move(location))
    , m_initialPhase(initialPhase)
    , m_phase(initialPhase)
{
    m_status = new PAuthStatusView(statusPrefix);
    connect(m_status, &PAuthStatusView::buttonClicked, this, &PAccountLinkPage::buttonClicked);
    m_frame = new PAuthFrame(m_status, this);
    m_frame->setBackAction([this] { back(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

void PAccountLinkPage::setRouteState(const PRouteState &state)
{
    const bool newLink = accountLinkToken(state.uri) != accountLinkToken(m_location);
    m_location = state.uri;
    if (!newLink)
        return;
    m_phase = m_initialPhase;
    m_error.reset();
    render();
    if (m_initialPhase == Phase::processing)
        QTimer::singleShot(0, this, &PAccountLinkPage::runOperation);
}

void PAccountLinkPage::runOperation()
{
    const std::optional<QString> token = accountLinkToken(m_location);
    m_error.reset();
    if (!token) {
        m_phase = Phase::failed;
        m_error = invalidToken();
        render();
        return;
    }
    if (m_runningToken == token)
        return;
    m_runningToken = token;
    m_phase = Phase::processing;
    const bool hadKeyboard = holdsKeyboard();
    render();
    // The button pressed goes away while the operation runs: the keyboard waits on the title,
    // which says what runs (a screen reader hears it), and not on whatever control Qt picks.
    if (hadKeyboard)
        m_frame->titleWidget()->setFocus(Qt::OtherFocusReason);
    PAsync::fireAndForget(complete(*token));
}

QCoro::Task<void> PAccountLinkPage::complete(QString token)
{
    auto operation = this->operation(token);
    auto run = awaitAction(std::move(operation));
    const PScreenActionResult completed = co_await std::move(run);
    if (completed.screenGone)
        co_return;
    if (m_runningToken == token)
        m_runningToken.reset();
    // A newer link took over meanwhile: its own run decides what the page shows.
    if (accountLinkToken(m_location) != token)
        co_return;
    if (completed.failure) {
        m_phase = Phase::failed;
        m_error = PAppError::writeMessage(completed.failure, failureFallback());
    } else {
        m_phase = Phase::succeeded;
    }
    render();
    // The outcome is news the owner waited for (the button they pressed went away meanwhile): the
    // keyboard lands on its message, which a screen reader says, and Tab goes on to its button. (The
    // button is the one the owner pressed: a screen reader, back on the same object, says nothing.)
    if (holdsKeyboard())
        m_status->messageWidget()->setFocus(Qt::OtherFocusReason);
}

bool PAccountLinkPage::holdsKeyboard() const
{
    return PReadingOrder::holdsFocus(this);
}

void PAccountLinkPage::renderFrame(const QString &badge)
{
    m_frame->setBadge(badge);
    m_frame->setSubtitle(QString());
    m_frame->setBackButtonShown(true);
}

void PAccountLinkPage::renderProgress(const QString &text)
{
    m_frame->setTitle(text);
    m_status->showProgress();
    m_status->setMessage(text);
    m_status->setButtonText(std::nullopt);
}

void PAccountLinkPage::renderOutcome(const QString &title, PAppIcons::Kind icon, PAuthStatusView::Tone tone,
                                     const QString &message, const QString &button)
{
    m_frame->setTitle(title);
    m_status->showIcon(icon, tone);
    m_status->setMessage(message);
    m_status->setButtonText(button);
}

void PAccountLinkPage::buttonClicked()
{
    switch (m_phase) {
    case Phase::ready:
        confirm();
        break;
    case Phase::processing:
        break;
    case Phase::succeeded:
    case Phase::failed:
        m_navigation.go(QStringLiteral("/login"));
        break;
    }
}

void PAccountLinkPage::back()
{
    exitAccountAction(m_navigation, container().read(authNotifierProvider), accountWasDeleted());
}
