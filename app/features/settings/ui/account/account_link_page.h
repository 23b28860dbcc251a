#pragma once

#include "app/features/authentication/ui/auth_status_view.h"
#include "app/ui/widgets/screen.h"
#include "platform/router/route_page.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class PAuthFrame;
class PNavigation;

// The page of an account link that carries a one-time token (e-mail change, account deletion): the
// account frame around a status view. It runs the link's operation with the token of its location
// once the page asks for it, shows the progress and then the outcome, the failure as its user text.
// The status view's button leads to the login page once the operation is over. The keyboard on the
// button that starts the operation waits on the title meanwhile and lands on the outcome's message
// as it shows (a screen reader says it; Tab goes on to the button); the back step
// leaves the account pages (towards the login page after the account was deleted).
//
// A later link with another token on the same route starts over from the initial phase (a page
// that runs on its own runs again); the outcome of the old token is then not shown.
class PAccountLinkPage : public PScreen, public PRoutePage
{
    Q_OBJECT

public:
    enum class Phase { ready, processing, succeeded, failed };

    Phase phase() const { return m_phase; }
    // The failure's user text; none before a failure.
    std::optional<QString> errorText() const { return m_error; }
    PAuthFrame *frame() const { return m_frame; }

    void setRouteState(const PRouteState &state) override;

protected:
    // `statusPrefix` names the status view's parts ("<prefix>Icon", "<prefix>Button", ...).
    PAccountLinkPage(ProviderContainer &container, PNavigation &navigation, QUrl location, Phase initialPhase,
                     const QString &statusPrefix, QWidget *parent);

    // Runs the operation with the location's token; without a token the page fails at once with
    // the text of invalidToken().
    void runOperation();

    // The link's operation, through the authentication notifier (which reports its failures).
    virtual QCoro::Task<void> operation(QString token) = 0;
    // The page's text for a failure the user texts do not know.
    virtual QString failureFallback() const = 0;
    // The failure text of a link without a token.
    virtual QString invalidToken() const = 0;
    // The status view's button while the page is ready.
    virtual void confirm() {}
    // Whether the operation deleted the account (the back step then always leads to the login).
    virtual bool accountWasDeleted() const { return false; }

    // Part of render(): the frame under `badge` (no subtitle, with the back button), then one of
    // the two states below.
    void renderFrame(const QString &badge);
    // The progress circle with `text` as the title and the message, no button.
    void renderProgress(const QString &text);
    // An icon in `tone` with the title, the message and the button.
    void renderOutcome(const QString &title, PAppIcons::Kind icon, PAuthStatusView::Tone tone, const QString &message,
                       const QString &button);

    PAuthStatusView *status() const { return m_status; }

private:
    void buttonClicked();
    // Whether the keyboard is on this page (or on nothing in its window).
    bool holdsKeyboard() const;
    QCoro::Task<void> complete(QString token);
    void back();

    PNavigation &m_navigation;
    QUrl m_location;
    const Phase m_initialPhase;
    Phase m_phase;
    std::optional<QString> m_runningToken; // the token whose operation is in flight
    std::optional<QString> m_error;
    PAuthFrame *m_frame = nullptr;
    PAuthStatusView *m_status = nullptr;
};
