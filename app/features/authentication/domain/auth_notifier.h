#pragma once

#include "app/features/authentication/domain/auth_state.h"
#include "app/utils/parlivo_logger.h"
#include "platform/async/alive_guard.h"
#include "platform/backend/auth_state.h"
#include "platform/state/state.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PAuthenticationRepository;

// Holds the application's authentication state. It follows the backend client's auth events, runs
// every account operation for the pages through PAuthenticationRepository, reports failures (and
// rethrows them unchanged), and after each sign-in brings the interface language in line with the
// language stored for the user.
class AuthNotifier : public Notifier<PAuthState>
{
public:
    static constexpr std::chrono::milliseconds defaultOperationTimeout{15000};

    AuthNotifier();
    ~AuthNotifier() override;

    PAuthState build() override;

    // loading while it runs; afterwards authenticated or unauthenticated by the session. Fails with
    // PTimeoutException "Sign in timed out" when the backend does not answer within the operation
    // time-out; after any failure the local session is cleared and the state is unauthenticated.
    QCoro::Task<void> signIn(QString email, QString password);
    // languageCodeOrTag is normalised to a supported locale tag. When the backend returns a session
    // at once, the language, the newsletter choice and (for a new user) the default settings row
    // are stored before the state follows the session.
    QCoro::Task<void> signUp(QString email, QString password, QString displayName, QString languageCodeOrTag,
                             bool newsletterConsent);
    // unauthenticated afterwards, also when the backend call fails (which is rethrown).
    QCoro::Task<void> signOut();
    QCoro::Task<void> resetPassword(QString email);
    // The state follows the session afterwards.
    QCoro::Task<void> updatePassword(QString newPassword);
    // passwordRecovery once the token is verified.
    QCoro::Task<void> verifyPasswordRecoveryToken(QString tokenHash);
    QCoro::Task<void> requestEmailChange(QString languageTag);
    // Note the argument order: token first, language tag last.
    QCoro::Task<void> requestEmailChangeVerification(QString token, QString newEmail, QString languageTag);
    // Note the argument order: token first, language tag last. The state follows the session.
    QCoro::Task<void> completeEmailChange(QString token, QString languageTag);
    QCoro::Task<void> requestAccountDeletion(QString languageTag);
    // Deleting the signed-in account signs out (ignoring a failed sign-out) and ends unauthenticated;
    // deleting another account leaves the state to the session.
    QCoro::Task<void> completeAccountDeletion(QString token);

    // The state an auth event leads to from `current`; sessionUsable: the event carries a session
    // with at least 30 seconds of validity left.
    static PAuthState stateAfterEvent(PAuthState current, PAuthChangeEvent event, bool sessionUsable);
    // Whether an event that led to `next` starts a language hydration.
    static bool eventStartsHydration(PAuthChangeEvent event, PAuthState next);

    // How many language hydrations found a signed-in user so far.
    int hydrationGeneration() const { return m_hydrationGeneration; }

private:
    void onAuthStateChanged(const PAuthEvent &event);
    std::chrono::milliseconds operationTimeout() const;
    PAuthState stateBySession() const;
    std::shared_ptr<PAuthenticationRepository> repository() const;

    // Never fails; stillMounted tells whether the notifier is still there to log the warning.
    static QCoro::Task<void> clearLocalSessionAfterFailedSignIn(std::function<bool()> stillMounted,
                                                                ParlivoLoggerPtr logger,
                                                                std::shared_ptr<PAuthenticationRepository> repo,
                                                                std::chrono::milliseconds timeout);
    QCoro::Task<void> persistSignupLanguage(QString tag, bool newsletterConsent);
    bool isCurrentUserSession(const QString &userId) const;
    void startLanguageHydration(const QString &context);
    QCoro::Task<void> hydrateLanguageFromProfile(QString context);
    bool isLanguageHydrationCurrent(const Ref &buildRef, int generation, const QString &userId) const;

    // Receives the auth events; replaced by every build.
    std::unique_ptr<QObject> m_subscription;
    int m_hydrationGeneration = 0;
};
