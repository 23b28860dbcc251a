#pragma once

#include "platform/backend/auth_state.h"
#include "platform/backend/http_transport.h"
#include "platform/backend/url_encoding.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class PSecureStoragePlugin;

// The client of the auth service (/auth/v1): password sign-in, sign-up, sign-out, password
// recovery, e-mail link verification, user updates, PKCE code exchange, token refresh, session
// persistence and the stream of authentication events.
//
// The session is persisted in the secure storage under `storageKey` (JSON) on every event that
// carries one and removed on sign-out; the PKCE verifier under `codeVerifierKey` as "verifier" or
// "verifier/<event>". Without a storage plug-in both are kept in memory for this run only.
//
// The service's failures are members of the PAuthException family: its errors as
// PAuthApiException (PAuthWeakPasswordException, PAuthSessionMissingException for their codes),
// statuses >= 500 as PAuthRetryableFetchException, unreadable answers as PAuthUnknownException.
// Transport failures (time-out, socket, size cap …) pass through unchanged, as they do from every
// other client; a refresh that fails that way keeps the session.
//
// Destroy the client only when none of its operations is waiting for the network, or accept that
// those operations fail with PStateError.
class PAuthClient : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *defaultCodeVerifierKey = "supabase.auth.token-code-verifier";

    struct Options
    {
        QUrl authUrl; // the backend URL followed by "/auth/v1"
        QString anonKey;
        std::shared_ptr<PHttpTransport> transport;
        std::shared_ptr<PSecureStoragePlugin> storage; // none: kept in memory for this run only
        QString storageKey = QStringLiteral("supabase.auth.token");
        QString codeVerifierKey = QString::fromLatin1(defaultCodeVerifierKey);
        bool autoRefreshToken = true;
        std::chrono::milliseconds refreshTickInterval{10000};
        // A session whose expiry is less than this ahead counts as expired and is refreshed.
        std::chrono::milliseconds expiryMargin{30000};
        // After an automatic refresh failed and kept the session (a rate limit, a server's or a
        // gateway's failure, no connection, an answer without a usable session), the next one waits this long, twice as long after every
        // further failure, at most refreshRetryMaxDelay; ticks before then try nothing.
        std::chrono::milliseconds refreshRetryDelay{1000};
        std::chrono::milliseconds refreshRetryMaxDelay{120000};
        // After a refresh that succeeded, the next one waits at least this long, however short the
        // new token's life (whose margin is at most half of it, see PAuthSession::marginFor).
        std::chrono::milliseconds minRefreshInterval{5000};
        // Milliseconds since the epoch; the system clock when empty.
        std::function<qint64()> clock;
    };

    enum class SignOutScope { Local, Global, Others };

    struct UserAttributes
    {
        std::optional<QString> email = std::nullopt;
        std::optional<QString> password = std::nullopt;
        std::optional<QJsonObject> data = std::nullopt; // merged key by key; null deletes a key
    };

    struct Response
    {
        std::optional<PAuthSession> session;
        std::optional<PAuthUser> user;
    };

    static constexpr const char *apiVersion = "2024-01-01";

    explicit PAuthClient(Options options, QObject *parent = nullptr);
    ~PAuthClient() override;

    const Options &options() const { return m_options; }
    qint64 nowMs() const;

    std::optional<PAuthSession> currentSession() const { return m_session; }
    std::optional<PAuthUser> currentUser() const;
    // Whether the current session is expired by the expiry margin; false without a session.
    bool isSessionExpired() const;

    // The latest event, replayed to every new listener.
    std::optional<PAuthEvent> latestEvent() const { return m_latest; }
    // Connects the listener to authStateChanged (for as long as context lives) and calls it at once
    // with the latest event, when there is one.
    QMetaObject::Connection subscribe(QObject *context, std::function<void(const PAuthEvent &)> listener);

    // Reads the stored session and emits it (or none) as initialSession; starts the automatic
    // refresh, which refreshes an expired restored session in the background. Runs once.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return m_initialized; }

    QCoro::Task<Response> signInWithPassword(QString email, QString password);
    // With PKCE: the verifier is stored and its challenge sent. A session in the answer (no
    // confirmation required) is stored and signedIn emitted.
    QCoro::Task<Response> signUp(QString email, QString password, QJsonObject data = {},
                                 QString emailRedirectTo = {});
    // Local state (session, verifier) is cleared and signedOut emitted first (except for scope
    // Others); then POST /logout under the old access token, whose 401, 403 and 404 are ignored.
    QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Local);
    QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo = {});
    QCoro::Task<void> resend(QString email, QString type = QStringLiteral("signup"), QString emailRedirectTo = {});
    // POST /verify with the e-mailed token hash; "recovery" emits passwordRecovery, others signedIn.
    QCoro::Task<Response> verifyOtp(QString type, QString tokenHash);
    // PUT /user under the current session (PAuthSessionMissingException without one).
    QCoro::Task<PAuthUser> updateUser(UserAttributes attributes, QString emailRedirectTo = {});
    // GET /user with the given token (the current session's when empty).
    QCoro::Task<PAuthUser> getUser(QString accessToken = {});
    // Refreshes the current session; concurrent refreshes of one token share one request. A refresh
    // that fails and keeps the session (a rate limit, a server's or a gateway's failure, no
    // connection, an answer of any status that yields no usable session) makes the automatic refresh, renewRefusedSession and validAccessToken wait before
    // they try that token again (refreshRetryDelay, doubling).
    QCoro::Task<PAuthSession> refreshSession();
    // Renews the session after the backend refused its access token: shares a refresh in flight;
    // asks nothing while a failed refresh of the session's token is backing off. Whether the
    // session now has another token; false (never an error) when it could not be renewed.
    QCoro::Task<bool> renewRefusedSession();
    // Whether the current session came from a refresh less than minRefreshInterval ago.
    bool wasRefreshedRecently() const;
    // The backend refused the access token of a session that a refresh has just brought: the
    // session can do nothing, and ends as one whose refresh the auth service refused (removed,
    // signedOut). Nothing when the current session has another token by now.
    QCoro::Task<void> endRefusedSession(QString accessToken);
    QCoro::Task<PAuthSession> exchangeCodeForSession(QString authCode);

    // Whether a link carries an auth callback: access_token, code, error, error_code or
    // error_description in its query or fragment.
    static bool isAuthCallback(const QUrl &url);
    // Completes the session a link carries: an error parameter fails with its description, a code
    // is exchanged (PKCE), otherwise the implicit tokens are read and the user fetched.
    QCoro::Task<PAuthSession> getSessionFromUrl(QUrl url);

    // The access token for a request on the user's behalf: refreshed first when the session
    // expires within the margin (unless a failed refresh is backing off); empty without a session.
    // A failed refresh fails only when the token has really expired.
    QCoro::Task<QString> validAccessToken();

    void startAutoRefresh();
    void stopAutoRefresh();
    bool isAutoRefreshing() const { return m_ticker.isActive(); }
    // Whether a refresh of the session is waiting for its answer.
    bool isRefreshing() const { return m_refresh.has_value(); }
    // Stops the automatic refresh; the session stays in memory and storage.
    void dispose();

Q_SIGNALS:
    void authStateChanged(const PAuthEvent &state);

private:
    struct Call
    {
        QByteArray method = "POST";
        QString path; // "/token"
        PUrlEncoding::QueryItems query;
        std::optional<QJsonObject> body;
        QString bearer; // the anon key when empty
    };

    static Call post(QString path, QJsonObject body);
    QCoro::Task<PHttpResponse> rawCall(Call call);
    QCoro::Task<QJsonObject> call(Call call);
    [[noreturn]] static void throwFor(const PHttpResponse &response);
    PAuthSession sessionFrom(const QJsonObject &json) const;
    Response responseFrom(const QJsonObject &json) const;

    QCoro::Task<PAuthSession> callRefreshToken(QString refreshToken);
    QCoro::Task<PAuthSession> requestRefresh(QString refreshToken);
    // Whether a refresh failed because the auth service says the refresh token is dead.
    static bool isDeadRefreshToken(const std::exception_ptr &failure);
    // The refresh of the session's own paths (the automatic refresh, validAccessToken,
    // renewRefusedSession): shares a refresh in flight; while a failed refresh of the session's
    // token is backing off, fails at once with that refresh's failure and asks nothing.
    QCoro::Task<PAuthSession> refreshUnlessBackingOff();
    QCoro::Task<void> refreshInBackground();
    void tick();
    // A refresh of `refreshToken` failed with `failure` and the session stays: wait before the next.
    void backOffRefresh(const QString &refreshToken, std::exception_ptr failure);
    // Whether a failed refresh of the current session's token makes the next one wait still.
    bool isRefreshBackingOff() const;

    QCoro::Task<void> saveSession(PAuthSession session);
    QCoro::Task<void> removeSession();
    // Stores a new verifier (marked with the event when given) and returns its challenge.
    QCoro::Task<QString> storeCodeVerifier(std::optional<PAuthChangeEvent> event);
    void notify(PAuthChangeEvent event);

    QCoro::Task<std::optional<QString>> storageRead(QString key);
    QCoro::Task<void> storageWrite(QString key, std::optional<QString> value);

    void checkAlive(const std::shared_ptr<bool> &alive) const;

    Options m_options;
    std::shared_ptr<bool> m_alive;
    std::optional<PAuthSession> m_session;
    std::optional<PAuthEvent> m_latest;
    QTimer m_ticker;
    bool m_initialized = false;
    struct Refresh
    {
        QString refreshToken;
        QFuture<PAuthSession> result;
    };
    std::optional<Refresh> m_refresh;
    // The back-off after failed refreshes: which token failed, how often, when to try again
    // (milliseconds since the epoch by the client's clock), and the last failure.
    struct RefreshBackoff
    {
        QString refreshToken;
        int failures = 0;
        qint64 notBeforeMs = 0;
        std::exception_ptr failure;
    };
    RefreshBackoff m_refreshBackoff;
    // The last refresh that succeeded: the refresh token it brought and when (client's clock).
    struct LastRefresh
    {
        QString refreshToken;
        qint64 atMs = 0;
    };
    std::optional<LastRefresh> m_lastRefresh;
    QFuture<void> m_storageTail;
    QHash<QString, QString> m_memoryStorage;
};
