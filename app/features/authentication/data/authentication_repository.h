#pragma once

#include "app/utils/parlivo_logger.h"
#include "platform/backend/auth_session.h"
#include "platform/backend/auth_state.h"
#include "platform/backend/auth_user.h"
#include "platform/backend/http_transport.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PSupabaseDataSource;
class QObject;

struct PAuthenticationRepositoryOptions
{
    static constexpr std::chrono::milliseconds defaultFunctionTimeout{20000};

    // Total time-out of one edge-function call.
    std::chrono::milliseconds functionTimeout = defaultFunctionTimeout;
    // Where auth mails link to; the build setting when empty.
    QString webPortalUrl;
};

// The one place that talks to the backend about accounts: password sign-in, sign-up, sign-out,
// the password reset mail, recovery-token verification and password updates through the backend
// client's auth client, and the five account edge functions (e-mail change in three steps,
// account deletion in two) through its functions client, each with its own time-out and never
// sent twice.
//
// It keeps no state: the session lives in the backend client, and every answer is read from it at
// the moment of the call. Failures of the auth client pass through unchanged. Passwords and tokens
// never appear in a log line.
class PAuthenticationRepository
{
public:
    static constexpr std::chrono::milliseconds defaultFunctionTimeout =
        PAuthenticationRepositoryOptions::defaultFunctionTimeout;

    using Options = PAuthenticationRepositoryOptions;

    PAuthenticationRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger,
                              Options options = {});
    ~PAuthenticationRepository();

    PAuthenticationRepository(const PAuthenticationRepository &) = delete;
    PAuthenticationRepository &operator=(const PAuthenticationRepository &) = delete;

    // The signed-in user, or none.
    std::optional<PAuthUser> getCurrentUser() const;
    // Whether the backend client holds a session with at least 30 seconds of validity left (a
    // session without an expiry time always counts). Never fails: when the backend client cannot
    // answer, whether there is a current user.
    bool hasCurrentSession() const;
    // Whether the session has less than 30 seconds of validity left (or none); a session without
    // an expiry time never counts as expired. The backend client's clock decides.
    bool isSessionExpired(const PAuthSession &session) const;
    // The auth events: the listener gets the latest event at once, then every new one while
    // context lives.
    QMetaObject::Connection onAuthStateChange(QObject *context, std::function<void(const PAuthEvent &)> listener) const;

    QCoro::Task<void> signIn(QString email, QString password);
    // The user data {"name", "language", "newsletter_consent"}; the confirmation mail leads to
    // the portal's "/verify-email".
    QCoro::Task<void> signUp(QString email, QString password, QString displayName, QString languageTag,
                             bool newsletterConsent);
    // Local scope: the session is gone locally even when the server cannot be reached.
    QCoro::Task<void> signOut();
    // The same sign-out; never fails.
    QCoro::Task<void> clearLocalSession();
    // The reset mail leads to the portal's "/password-reset/update".
    QCoro::Task<void> resetPassword(QString email);
    QCoro::Task<void> updatePassword(QString newPassword);
    QCoro::Task<void> verifyPasswordRecoveryToken(QString tokenHash);

    // The edge functions. The two request operations need a session ("Not authenticated"
    // otherwise, before anything is sent) and go with the user's token; the others with the anon
    // key. A status outside 200-299 fails with PFunctionException "<function> failed (HTTP <status>)".
    QCoro::Task<void> requestEmailChange(QString languageTag);
    QCoro::Task<void> requestEmailChangeVerification(QString token, QString newEmail, QString languageTag);
    QCoro::Task<void> completeEmailChange(QString token, QString languageTag);
    QCoro::Task<void> requestAccountDeletion(QString languageTag);
    // The deleted user's id; "Invalid account deletion response" when the answer has none.
    QCoro::Task<QString> completeAccountDeletion(QString token);

private:
    // The body's members in the order they are sent.
    using FunctionBody = QList<QPair<QString, QString>>;

    // userSession: sent with the user's token (else with the anon key).
    QCoro::Task<PHttpResponse> postFunction(QString functionName, FunctionBody body, bool userSession);
    void requireSession() const;
    QString appActionUrl(const QString &path) const;
    QString passwordResetRedirectUrl() const;

    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
    std::chrono::milliseconds m_functionTimeout;
    QString m_webPortalUrl;
};
