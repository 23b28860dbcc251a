#pragma once

#include "app/features/authentication/domain/auth_state.h"
#include "app/ui/widgets/screen.h"
#include "platform/router/route_page.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class PAuthFrame;
class PAuthTextField;
class PBusyButton;
class PNavigation;
class PSpinner;
class QLabel;
class QPushButton;

enum class PPasswordResetMode {
    request, // "/password-reset": the owner asks for a reset link
    update,  // "/password-reset/update": the link's target, where a new password is chosen
};

// The user text of a failed password update: "The new password cannot be the same as your old
// password." for a reused password, else the failure's user text with the page's fallback.
QString passwordUpdateErrorMessage(const QObject *context, const std::exception_ptr &error);

// The password reset page in one of its two modes, fixed at creation.
//
// Request mode: the e-mail form, then the "Check your email" state once the mail was sent.
// Update mode: verifies the recovery token of the location ("type" = "recovery", "token_hash"),
// then offers the new-password form; without a usable link it explains that a (new) link is
// needed; after the update it shows the done state.
//
// `location` is the route's location (path and query: "type", "token_hash", "error",
// "error_code", "error_description"). The page follows the router's location: a later link to
// the route verifies its own token, and only the newest verification decides what the page shows.
//
// Object names: request mode "passwordResetEmailField", "passwordResetSendButton",
// "passwordResetSecurityNote", "passwordResetSentMessage", "passwordResetBackToSignInButton";
// update mode "passwordResetNewPasswordField", "passwordResetConfirmPasswordField",
// "passwordResetUpdateButton", "passwordResetVerifyingProgress", "passwordResetRetryButton",
// "passwordResetRequestLinkButton", "passwordResetDoneMessage", "passwordResetContinueButton".
class PPasswordResetPage : public PScreen, public PRoutePage
{
    Q_OBJECT

public:
    // The states the page can show.
    enum class View { requestForm, requestSent, updateDone, updateVerifying, updateForm, updateLinkError };

    PPasswordResetPage(ProviderContainer &container, PNavigation &navigation, PPasswordResetMode mode,
                       QUrl location = {}, QWidget *parent = nullptr);
    ~PPasswordResetPage() override;

    PPasswordResetMode mode() const { return m_mode; }
    View view() const { return m_view; }
    PAuthFrame *frame() const { return m_frame; }

    // The route's location changed (same page, new query): starts a verification of a new token.
    void setLocation(const QUrl &location);
    QUrl location() const { return m_location; }
    void setRouteState(const PRouteState &state) override;

    void render() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    std::optional<QString> locationToken() const;
    bool locationHasError() const;
    View currentView(PAuthState state) const;

    void startTokenVerification();
    void retry();
    QCoro::Task<void> verify(QString token, quint64 verification);
    void sendResetEmail();
    QCoro::Task<void> resetPassword(QString email);
    void updatePassword();
    QCoro::Task<void> applyNewPassword(QString password);
    void back();
    QCoro::Task<void> leaveRecovery();

    void buildRequestViews();
    void buildUpdateViews();

    PNavigation &m_navigation;
    const PPasswordResetMode m_mode;
    QUrl m_location;
    View m_view = View::requestForm;

    bool m_loading = false;
    bool m_done = false;
    bool m_verifying = false;
    bool m_verificationFailed = false;
    std::optional<QString> m_pendingToken;
    std::optional<QString> m_verifiedToken;
    // A link's token left unverified because an owner was signed in when it came.
    std::optional<QString> m_setAsideToken;
    // Counts the verifications started; only the newest one's outcome counts.
    quint64 m_verification = 0;

    PAuthFrame *m_frame = nullptr;
    // Request mode.
    QWidget *m_requestForm = nullptr;
    PAuthTextField *m_email = nullptr;
    QLabel *m_securityNote = nullptr;
    PBusyButton *m_send = nullptr;
    QWidget *m_sent = nullptr;
    QLabel *m_sentIcon = nullptr;
    QLabel *m_sentMessage = nullptr;
    QPushButton *m_sentBack = nullptr;
    // Update mode.
    QWidget *m_updateForm = nullptr;
    PAuthTextField *m_newPassword = nullptr;
    PAuthTextField *m_confirmation = nullptr;
    PBusyButton *m_update = nullptr;
    QWidget *m_verifyingView = nullptr;
    PSpinner *m_verifyingSpinner = nullptr;
    QWidget *m_linkError = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_requestLink = nullptr;
    QWidget *m_doneView = nullptr;
    QLabel *m_doneIcon = nullptr;
    QLabel *m_doneMessage = nullptr;
    QPushButton *m_continue = nullptr;
};
