#pragma once

#include "tests/support/scripted_http_server.h"

#include "platform/time/utc_timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace PFakeBackendDetail {
struct Query;
}

// The backend in memory on a scripted loopback server, for screen and notifier tests that need the
// backend's answers but not its database. It answers as the local backend does:
// - the auth service (password, sign-up with or without confirmation, recovery, e-mail links with
//   PKCE, user updates, sign-out) and the account functions, with mails in an outbox;
// - REST over the application's tables (restaurants, restaurant_tables, restaurant_qr_designs,
//   restaurant_feedback_filter_presets, feedbacks, ai_summaries, user_settings, app_urls,
//   app_versions): each owner sees and writes only the rows of their own restaurants and their own
//   settings row, guests' feedback and summaries are read and deleted only, app_urls and
//   app_versions are readable by everyone; the filters, order, paging, counts and single-object
//   answers of the query string; the tables' defaults, constraints and cascades;
// - the RPC functions (the feedback feed page, bulk table creation, design upsert and delete,
//   restaurant deletion), the issue-theme and weekly-summary functions, and public storage.
// The local backend itself (PDevServerLauncher) stays the one for repository and end-to-end tests;
// support_selftest/test_fake_backend_conformance sends the repositories' requests to both and holds the
// fake's answers to the local backend's.
//
// Tests set up and check rows directly (insertRow(), rows()), read what the client sent from
// requests() and writes(), and play failures with intercept(), scriptFunction() or goOffline().
class PFakeBackend : public QObject
{
    Q_OBJECT

public:
    explicit PFakeBackend(QObject *parent = nullptr);
    ~PFakeBackend() override;

    QUrl url() const;
    QString anonKey() const { return QStringLiteral("anon-key"); }
    // Where the account functions' mails link to (the web portal).
    QString portalUrl() const;
    // The public storage folder of the demo files and the site, as the local backend serves it.
    QString publicFilesUrl() const;
    PScriptedHttpServer &server() { return *m_server; }

    // Sign-ups are confirmed at once (they answer with a session) or need the mailed link (default).
    void setAutoConfirm(bool autoConfirm) { m_autoConfirm = autoConfirm; }
    // Most rows one read answers (the local backend's default: 1 000).
    void setMaxRows(int maxRows) { m_maxRows = maxRows; }

    // ---- accounts
    // A confirmed account; returns the session a sign-in gives (access_token, refresh_token, user).
    QJsonObject createOwner(const QString &email, const QString &password = QStringLiteral("secret-123"),
                            const QJsonObject &metadata = {});
    // Whether these credentials sign in now.
    bool acceptsPassword(const QString &email, const QString &password) const;
    std::optional<QString> userIdOf(const QString &email) const;
    // The user as GET /auth/v1/user answers it (empty when there is none).
    QJsonObject user(const QString &userId) const;
    // An address no other test uses.
    static QString uniqueEmail(const QString &prefix = QStringLiteral("owner"));

    // ---- mail
    // Messages oldest first, optionally only those to one address and of one kind. Each has
    // recipient, kind, link, token, token_hash, redirect_to and language.
    QJsonArray outbox(const QString &email = {}, const QString &kind = {}) const;
    QJsonObject lastMail(const QString &email, const QString &kind = {}) const;
    void clearOutbox() { m_outbox = {}; }
    // Opens an e-mailed auth link the way the browser does; the address it redirects to (empty when
    // the link does not redirect).
    QString followAuthLink(const QString &link);

    // ---- calls made by another client (answered in place: not among requests())
    struct Reply
    {
        int status = 0; // 0: no answer (the backend is offline)
        QByteArray body;
        PHeaderList headers;
        QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
        QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
        QByteArray header(const QByteArray &name) const;
    };
    Reply call(const QByteArray &method, const QString &pathAndQuery, const QJsonObject &body = {},
               const QString &accessToken = {}, const PHeaderList &headers = {});
    Reply function(const QString &name, const QJsonObject &body, const QString &accessToken = {})
    {
        return call("POST", QStringLiteral("/functions/v1/") + name, body, accessToken);
    }
    // A call of the RPC function `name` with named arguments.
    Reply rpc(const QString &name, const QJsonObject &arguments, const QString &accessToken = {})
    {
        return call("POST", QStringLiteral("/rest/v1/rpc/") + name, arguments, accessToken);
    }

    // ---- rows, past every policy (as the database's owner writes them)
    // Stores a row in `table` with the table's defaults for what `fields` leaves out (ids, tokens,
    // times now, to the microsecond); times given are stored in the database's form. Returns it.
    QJsonObject insertRow(const QString &table, const QJsonObject &fields);
    QList<QJsonObject> insertRows(const QString &table, const QJsonArray &rows);
    // The rows of `table` in the order stored, optionally only those whose `column` holds `value`.
    QList<QJsonObject> rows(const QString &table, const QString &column = {}, const QJsonValue &value = {}) const;
    // The row of `table` with this id (user_id for user_settings).
    std::optional<QJsonObject> row(const QString &table, const QString &id) const;
    // Changes columns of the row with this id; false when there is none.
    bool updateRow(const QString &table, const QString &id, const QJsonObject &fields);
    // Deletes the row with this id with the database's cascades; false when there was none.
    bool deleteRow(const QString &table, const QString &id);

    // A restaurant row as the backend sends it, with fixed times (for scripted answers).
    static QJsonObject restaurantRow(const QString &id, const QString &ownerId, const QString &name);
    // A restaurant row as the table holds it (created one millisecond after the one before).
    QJsonObject insertRestaurant(const QString &ownerId, const QString &name);
    // The rows of one owner (every row when empty), oldest first.
    QList<QJsonObject> restaurants(const QString &ownerId = {}) const;
    // Deletes the restaurant with everything that belongs to it (the selection pointing to it is
    // cleared, as the foreign key does).
    void deleteRestaurant(const QString &id);
    std::optional<QJsonObject> settingsRow(const QString &userId) const;
    // Writes columns into the user's row (created with the table's defaults when there is none).
    QJsonObject writeSettings(const QString &userId, const QJsonObject &fields);
    // A guest's feedback left on the page of the table with this QR token, as the guest page stores
    // it: the table's restaurant, and the analysis the service made of the comment (none when
    // empty). Empty when no table has the token.
    QJsonObject guestFeedback(const QString &qrCodeToken, int rating, const QString &comment = {},
                              const QJsonObject &analysis = {});
    // A new owner of one restaurant of this name with one table, "Table 1": the table's QR token,
    // which guests leave feedback with (guestFeedback).
    QString createOwnerWithTable(const QString &email, const QString &password, const QString &restaurant);

    // ---- demo data
    static QString demoEmail() { return QStringLiteral("demo@parlivo.test"); }
    static QString demoPassword() { return QStringLiteral("parlivo-demo"); }
    // The demo owner as the local backend's demo seeds it: "Trattoria Aurora" (12 tables, 260
    // feedbacks over 90 days, a saved design, the logo) selected, "Harbor Coffee Bar" (6 tables, 120
    // feedbacks), twelve closed weekly summaries each and the running week's, and the public rows.
    // The same rows for the same seed. Returns the owner's user id.
    QString seedDemo(quint32 seed = 4242);
    // The rows of app_urls (under the site address) and app_versions.
    void seedPublicRows();

    // ---- functions
    // The next call of the function `name` answers with `reply` instead of its own answer (queued:
    // each scripted reply answers one call).
    void scriptFunction(const QString &name, PScriptedReply reply);

    // ---- what the client sent
    // The requests the client sent since the start or the last clearRequests(), oldest first;
    // optionally only those with this method (any when empty) and path.
    QList<PRecordedRequest> requests() const;
    QList<PRecordedRequest> requests(const QByteArray &method, const QString &path) const;
    // The bodies of the writes (POST and PATCH) to /rest/v1/<table> among requests(), without the
    // user_id and updated_at the repositories add.
    QList<QJsonObject> writes(const QString &table) const;
    int requestCount(const QByteArray &method, const QString &path) const;
    // The last of them with this method and path (an empty request when there is none).
    PRecordedRequest lastRequest(const QByteArray &method, const QString &path) const;
    void clearRequests();

    // ---- failures
    using Interceptor = std::function<std::optional<PScriptedReply>(const PRecordedRequest &)>;
    // Requests with this method (any when empty) and path get the interceptor's reply, when it gives
    // one; otherwise the backend answers as usual. A later interceptor for the same pair replaces
    // the earlier.
    void intercept(const QByteArray &method, const QString &path, Interceptor interceptor);
    void clearIntercepts() { m_interceptors.clear(); }
    // The backend's own answer to a request, past the interceptors (for an interceptor that delays
    // or holds the real answer).
    PScriptedReply answer(const PRecordedRequest &request);
    // A REST error answer as the backend writes it ({code, message, details, hint}).
    static PScriptedReply restError(int status, const QString &code, const QString &message,
                                    const QJsonValue &details = QJsonValue());
    // From now on every request is dropped without an answer, as by a backend that went away.
    void goOffline() { m_offline = true; }
    void goOnline() { m_offline = false; }

    // The server's clock: the time now, as the database's now() gives it, and never the same twice.
    PUtcTimestamp now();
    // The database's text form of a time (2026-01-02T03:04:05.123456+00:00).
    static QString timestampText(const PUtcTimestamp &time);

    // A failure answered with the backend's status and body (thrown inside the handlers).
    struct Failure
    {
        int status;
        QJsonObject body;
    };
    // A table it serves (defined in fake_backend_detail.h).
    struct TableSpec;

private:
    struct User
    {
        QString id;
        QString email;
        QString password;
        QJsonObject metadata;
        bool confirmed = false;
        QString createdAt;
        QString updatedAt;
        QString confirmationSentAt;
        QString recoverySentAt;
        QString lastSignInAt;
    };
    struct OneTimeToken
    {
        QString userId;
        QString type;      // signup, recovery, email_change_request, email_change_confirm, account_deletion
        QString relatesTo; // the address it was sent to (the new address for an e-mail change)
        QString codeChallenge;
    };
    // Who sends a request: the anon key, a user's token, or a token this backend never issued.
    struct Caller
    {
        enum class Kind { anonymous, user, invalid } kind = Kind::anonymous;
        QString userId;
        QString sessionId{}; // of a user's token
        bool isUser() const { return kind == Kind::user; }
    };
    PScriptedReply handle(const PRecordedRequest &request);
    PScriptedReply handleAuth(const PRecordedRequest &request, const QString &path);
    PScriptedReply handleFunction(const PRecordedRequest &request, const QString &name);
    PScriptedReply handleAccountFunction(const PRecordedRequest &request, const QString &name);
    PScriptedReply handleRest(const PRecordedRequest &request, const QString &table);
    PScriptedReply handleRpc(const PRecordedRequest &request, const QString &name);
    PScriptedReply handleStorage(const PRecordedRequest &request);

    PScriptedReply signUp(const PRecordedRequest &request);
    PScriptedReply token(const PRecordedRequest &request);
    PScriptedReply verifyPost(const PRecordedRequest &request);
    PScriptedReply verifyGet(const PRecordedRequest &request);
    PScriptedReply recover(const PRecordedRequest &request);
    PScriptedReply resend(const PRecordedRequest &request);
    PScriptedReply updateUser(const PRecordedRequest &request);

    // ---- REST (fake_backend_rest.cpp)
    PScriptedReply restRead(const PRecordedRequest &request, const TableSpec &table, const Caller &caller);
    PScriptedReply restInsert(const PRecordedRequest &request, const TableSpec &table, const Caller &caller);
    PScriptedReply restUpdate(const PRecordedRequest &request, const TableSpec &table, const Caller &caller);
    PScriptedReply restDelete(const PRecordedRequest &request, const TableSpec &table, const Caller &caller);
    // Indexes of the rows of `table` the caller may see that pass the query's filters.
    QList<int> matching(const TableSpec &table, const PFakeBackendDetail::Query &query, const Caller &caller) const;
    bool visibleTo(const TableSpec &table, const QJsonObject &row, const Caller &caller) const;
    bool ownsRestaurant(const QString &restaurantId, const Caller &caller) const;
    // Throws the database's failure when the row breaks the caller's policy or a constraint.
    void checkRow(const TableSpec &table, const QJsonObject &row, const Caller &caller, int replacing = -1) const;
    // A new row of the table with its defaults and `fields` (times in the database's form).
    QJsonObject newRow(const TableSpec &table, const QJsonObject &fields);
    void removeRowAt(const TableSpec &table, int index);

    // ---- RPC and functions (fake_backend_functions.cpp)
    QJsonArray feedbackFeedPage(const QJsonObject &arguments, const Caller &caller) const;
    QJsonArray createTablesBulk(const QJsonObject &arguments, const Caller &caller);
    QJsonObject upsertDesign(const QJsonObject &arguments, const Caller &caller);
    void deleteDesign(const QJsonObject &arguments, const Caller &caller);
    PScriptedReply issueTheme(const QJsonObject &body, const Caller &caller);
    PScriptedReply weeklySummaryTrigger(const QJsonObject &body, const Caller &caller);
    // The summary of a restaurant's feedback in [from, to), as an ai_summaries row's fields.
    QJsonObject buildSummary(const QString &restaurantId, const PUtcTimestamp &from, const PUtcTimestamp &to) const;
    struct WeeklyPeriod
    {
        PUtcTimestamp start;
        QDate startDate;
        QDate endDate;
    };
    WeeklyPeriod currentWeeklyPeriod(const QString &userId, const PUtcTimestamp &now) const;
    QJsonObject triggerWeeklySummary(const QString &restaurantId, const QString &ownerId);

    Caller callerOf(const PRecordedRequest &request) const;
    // The user an auth call is made for (into caller), or the auth service's refusal: no user token is
    // 401 no_authorization, a token it never issued 403 bad_jwt; with `session`, the token of a
    // signed-out session is 403 session_not_found and that of a deleted user 403 user_not_found.
    std::optional<PScriptedReply> authCaller(const PRecordedRequest &request, bool session, Caller &caller) const;
    std::optional<QString> callerId(const PRecordedRequest &request) const;
    User *findUser(const QString &email);
    const User *findUser(const QString &email) const;
    QJsonObject userJson(const User &user) const;
    // A sign-in: a new session of the user, and the user's last sign-in marked.
    QJsonObject issueSession(const QString &userId);
    // The session's answer with a new access token and this refresh token.
    QJsonObject sessionAnswer(const QString &sessionId, const QString &refreshToken);
    PScriptedReply refresh(const QString &refreshToken);
    // Ends sessions with their refresh tokens (their access tokens stay valid for REST until they expire).
    void endSessions(const std::function<bool(const QString &sessionId, const QString &userId)> &which);
    // Mails an auth link (sign-up confirmation or recovery); a code challenge makes it a PKCE link.
    void sendAuthMail(const User &user, const QString &type, const QString &redirectTo, const QJsonObject &body);
    void sendFunctionMail(const QString &userId, const QString &recipient, const QString &kind, const QString &path,
                          const QJsonObject &body);
    // One live token per user and purpose; with no purpose, every token of the user.
    void forgetTokens(const QString &userId, const QString &type = {});
    QString nextTimestamp() { return timestampText(now()); }
    QString newToken();

    std::unique_ptr<PScriptedHttpServer> m_server;
    bool m_autoConfirm = false;
    bool m_offline = false;
    int m_maxRows = 1000;
    QHash<QPair<QByteArray, QString>, Interceptor> m_interceptors;
    QHash<QString, QList<PScriptedReply>> m_scriptedFunctions;
    int m_requestMark = 0;

    QList<User> m_users;
    // A signed-in session: its refresh token in use, and those it replaced (each with its successor and
    // when it was replaced). A replaced token used again ends the session's refreshes.
    struct Session
    {
        QString userId;
        QString refreshToken;
        struct Replaced
        {
            QString successor;
            qint64 atMs = 0;
        };
        QHash<QString, Replaced> replaced;
        bool refreshesEnded = false;
    };
    struct AccessToken
    {
        QString userId;
        QString sessionId;
    };
    QHash<QString, Session> m_sessions;          // session id → session
    QHash<QString, AccessToken> m_accessTokens; // token → its user and session (valid for REST as a JWT is)
    QHash<QString, QString> m_refreshTokens;     // token (in use or replaced) → session id
    QHash<QString, OneTimeToken> m_tokens;   // token (or token hash) → what it is for
    QHash<QString, QString> m_authCodes;     // PKCE code → token it was issued for
    QJsonArray m_outbox;
    QHash<QString, QList<QJsonObject>> m_tables; // table → rows, in the order stored
    QHash<QString, QJsonObject> m_themeCache;    // restaurant/period/category/fingerprint → theme
    qint64 m_clock = 0;                          // microseconds since the epoch, last handed out
    qint64 m_nextVersionId = 1;
    int m_counter = 0;
};
