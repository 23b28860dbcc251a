#pragma once

#include "tests/support/scripted_http_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The backend in memory on a scripted loopback server, for screen and notifier tests that need the
// backend's answers but not its database: the auth service (password, sign-up with or without
// confirmation, recovery, e-mail links with PKCE, user updates, sign-out), the account functions,
// and the tables restaurants and user_settings with their row policies (each owner sees and writes
// only their own rows), the foreign key of the selected restaurant and the deletion function.
// Mails land in an outbox a test reads. It follows the wire protocol the local backend follows; the
// local backend itself (PDevServerLauncher) stays the one for repository and end-to-end tests.
//
// Tests read what the client sent from requests() and writes(), play failures with intercept() or
// goOffline(), and set up and check rows directly.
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
    PScriptedHttpServer &server() { return *m_server; }

    // Sign-ups are confirmed at once (they answer with a session) or need the mailed link (default).
    void setAutoConfirm(bool autoConfirm) { m_autoConfirm = autoConfirm; }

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
        QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
        QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    };
    Reply call(const QByteArray &method, const QString &pathAndQuery, const QJsonObject &body = {},
               const QString &accessToken = {});
    Reply function(const QString &name, const QJsonObject &body, const QString &accessToken = {})
    {
        return call("POST", QStringLiteral("/functions/v1/") + name, body, accessToken);
    }

    // ---- tables
    // A restaurant row as the backend sends it, with fixed times (for scripted answers).
    static QJsonObject restaurantRow(const QString &id, const QString &ownerId, const QString &name);
    // A restaurant row as the table holds it (created one millisecond after the one before).
    QJsonObject insertRestaurant(const QString &ownerId, const QString &name);
    // The rows of one owner (every row when empty), oldest first.
    QList<QJsonObject> restaurants(const QString &ownerId = {}) const;
    // Deletes the restaurant (the selection pointing to it is cleared, as the foreign key does).
    void deleteRestaurant(const QString &id);
    std::optional<QJsonObject> settingsRow(const QString &userId) const;
    // Writes columns into the user's row (created with the table's defaults when there is none).
    QJsonObject writeSettings(const QString &userId, const QJsonObject &fields);

    // ---- what the client sent
    // The requests the client sent since the start or the last clearRequests(), oldest first.
    QList<PRecordedRequest> requests() const;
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
    // From now on every request is dropped without an answer, as by a backend that went away.
    void goOffline() { m_offline = true; }
    void goOnline() { m_offline = false; }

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
    };
    struct OneTimeToken
    {
        QString userId;
        QString type;      // signup, recovery, email_change_request, email_change_confirm, account_deletion
        QString relatesTo; // the address it was sent to (the new address for an e-mail change)
        QString codeChallenge;
    };
    struct Failure
    {
        int status;
        QJsonObject body;
    };

    PScriptedReply handle(const PRecordedRequest &request);
    PScriptedReply handleAuth(const PRecordedRequest &request, const QString &path);
    PScriptedReply handleFunction(const PRecordedRequest &request, const QString &name);
    PScriptedReply handleRest(const PRecordedRequest &request, const QString &table);
    PScriptedReply handleRpc(const PRecordedRequest &request, const QString &name);

    PScriptedReply signUp(const PRecordedRequest &request);
    PScriptedReply token(const PRecordedRequest &request);
    PScriptedReply verifyPost(const PRecordedRequest &request);
    PScriptedReply verifyGet(const PRecordedRequest &request);
    PScriptedReply recover(const PRecordedRequest &request);
    PScriptedReply resend(const PRecordedRequest &request);
    PScriptedReply updateUser(const PRecordedRequest &request);

    std::optional<QString> callerId(const PRecordedRequest &request) const;
    User *findUser(const QString &email);
    const User *findUser(const QString &email) const;
    QJsonObject userJson(const User &user) const;
    QJsonObject issueSession(const QString &userId);
    // Mails an auth link (sign-up confirmation or recovery); a code challenge makes it a PKCE link.
    void sendAuthMail(const User &user, const QString &type, const QString &redirectTo, const QJsonObject &body);
    void sendFunctionMail(const QString &userId, const QString &recipient, const QString &kind, const QString &path,
                          const QJsonObject &body);
    void forgetTokens(const QString &userId, const QString &type);
    QString nextTimestamp();
    QString newToken();

    // The rows of `table` the caller may see (none for anonymous callers).
    QList<QJsonObject> *rowsOf(const QString &table);
    bool visibleTo(const QString &table, const QJsonObject &row, const std::optional<QString> &caller) const;
    std::optional<Failure> checkRow(const QString &table, const QJsonObject &row,
                                    const std::optional<QString> &caller) const;
    void cascadeRestaurantDeleted(const QString &id);

    std::unique_ptr<PScriptedHttpServer> m_server;
    bool m_autoConfirm = false;
    bool m_offline = false;
    QHash<QPair<QByteArray, QString>, Interceptor> m_interceptors;
    int m_requestMark = 0;

    QList<User> m_users;
    QHash<QString, QString> m_accessTokens;  // token → user id
    QHash<QString, QString> m_refreshTokens; // token → user id
    QHash<QString, OneTimeToken> m_tokens;   // token (or token hash) → what it is for
    QHash<QString, QString> m_authCodes;     // PKCE code → token it was issued for
    QJsonArray m_outbox;
    QList<QJsonObject> m_restaurants;
    QList<QJsonObject> m_settings;
    QDateTime m_clock;
    int m_counter = 0;
};
