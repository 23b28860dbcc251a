#pragma once

#include "tests/support/cache_folder.h"

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

class QProcess;

// Starts a parlivo-devserver for a test: a fresh temporary data folder, a free port, and the cluster copied
// from a template that is built once per build folder (in this user's cache folder, see parlivoCacheFolder()),
// so a start costs well under a second after the first. Tests share one launcher per test executable (create it
// in initTestCase) and keep test cases independent by signing up their own owners (uniqueEmail()).
// The helpers below talk plain HTTP/1.1 over a blocking socket; they need no event loop.

// `object` as compact JSON text, for request bodies.
inline QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

class PDevServerLauncher
{
public:
    struct Options
    {
        bool demo = false;
        bool autoConfirm = false;
        QStringList extraArguments;
        // --test-hooks: the /_dev hooks that write feedback and summaries and script function answers.
        bool testHooks = false;
        // --max-rows (most rows one read answers); unset keeps the server's default of 1 000.
        std::optional<int> maxRows = std::nullopt;
        // --redirect-allow prefixes. By default the loopback portals the tests' clients send as redirect_to: the
        // application's built-in default (port 54321) and the repository tests' portal (port 4999).
        QStringList redirectAllow{QStringLiteral("http://127.0.0.1:54321/"), QStringLiteral("http://127.0.0.1:4999/")};
        // The server's own limits on sign-up, recovery and resend requests and on mails; off by default, since
        // tests sign up many owners within minutes.
        bool authLimits = false;
        // --template-cache; empty: the template of this build (templateCacheFolder()).
        QString templateCache{};
        // A program and its arguments that start the server: the server's path and arguments follow them (unshare,
        // say, for a server with a file system of its own). Empty: the server is started itself.
        QStringList startedThrough{};
    };

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Reply
    {
        int status = 0;
        Headers headers;
        QByteArray body;

        QByteArray header(const QByteArray& name) const;
        QJsonDocument json() const { return QJsonDocument::fromJson(body); }
        QJsonObject object() const { return json().object(); }
        QJsonArray array() const { return json().array(); }
    };

    PDevServerLauncher();
    explicit PDevServerLauncher(Options options);
    ~PDevServerLauncher();
    PDevServerLauncher(const PDevServerLauncher&) = delete;
    PDevServerLauncher& operator=(const PDevServerLauncher&) = delete;

    // Starts the server and waits for its "listening on" line. False (see errorString()) on failure.
    bool start(int timeoutMs = 120000);
    // Stops the server and starts it again on the same data folder (a new port, dev key and output).
    bool restart(int timeoutMs = 120000);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QUrl url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }
    QByteArray jwtSecret() const;
    QString dataDir() const;
    // Runs SQL as the database superuser, past every row policy: for states the REST API refuses to
    // make (rows the hosted service may hold). Returns psql's error text, empty on success.
    QString superuserSql(const QString& sql) const;
    // Everything the server printed so far (mail lines included).
    QString output() const;
    // Process id of the server's postmaster (0 when unknown).
    qint64 postgresPid() const;
    // Process id of the server itself (0 when it does not run).
    qint64 serverPid() const;
    // The bearer token of /_dev printed at start (it changes with every start).
    QByteArray devKey() const { return m_devKey; }

    // One request as it is sent: the bytes are given plus Host, Content-Length and Connection: close.
    struct Call
    {
        QByteArray method;
        QByteArray target;
        QByteArray body{};
        Headers headers{};
    };

    // One request; the bytes are sent as given plus Host, Content-Length and Connection: close.
    Reply request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                  const Headers& headers = {}) const;
    Reply request(const Call& call) const;
    // The calls on connections of their own at the same moment: every connection is open before the first call
    // is sent, and they are sent one right after the other. Their answers, in the order of the calls. When a
    // connection cannot be opened, none is sent: every answer has status 0 and the socket's error as its body.
    QList<Reply> atOnce(const QList<Call>& calls) const;
    // The calls that auth(), rest(), function() and follow() make, for atOnce().
    Call authCall(const QByteArray& method, const QByteArray& target, const QJsonObject& body = {},
                  const QString& accessToken = {}) const;
    Call restCall(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                  const QString& accessToken = {}, const Headers& extraHeaders = {}) const;
    Call functionCall(const QString& name, const QJsonObject& body, const QString& accessToken = {}) const;
    Call followCall(const QString& link) const;
    // Sends raw bytes and returns the raw answer (for malformed-request tests).
    QByteArray rawRequest(const QByteArray& bytes) const;
    // apikey, Authorization (the access token, else the anon key) and, with a body, Content-Type: application/json.
    Reply rest(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
               const QString& accessToken = {}, const Headers& extraHeaders = {}) const;
    // As rest(), plus the auth API version header.
    Reply auth(const QByteArray& method, const QByteArray& target, const QJsonObject& body = {},
               const QString& accessToken = {}) const;
    Reply function(const QString& name, const QJsonObject& body, const QString& accessToken = {}) const;
    // A GET of a link the server made (a mailed one, say): its path and query, on this server.
    Reply follow(const QString& link) const;

    // A request to a /_dev endpoint with the dev key.
    Reply dev(const QByteArray& method, const QByteArray& target, const QByteArray& body = {}) const;
    // The test hooks (the server must run with testHooks). Each returns the hook's answer; the row hooks answer
    // 201 with the stored rows as a JSON array.
    Reply insertFeedback(const QJsonArray& rows) const;
    Reply generateFeedback(const QJsonObject& request) const;
    Reply insertSummaries(const QJsonArray& rows) const;
    // The next call of the function answers with this status and body (a JSON string is sent as raw text).
    Reply scriptFunction(const QString& name, const QJsonObject& answer) const;

    // Messages of the outbox, oldest first, optionally only those to one address and of one kind.
    QJsonArray outbox(const QString& email = {}, const QString& kind = {}) const;
    QJsonObject lastMail(const QString& email, const QString& kind = {}) const;
    void clearOutbox() const;

    // Signs up, confirms through the mailed token hash and returns the session (access_token, refresh_token, user).
    QJsonObject createOwner(const QString& email, const QString& password = QStringLiteral("secret-123")) const;
    QJsonObject signIn(const QString& email, const QString& password) const;
    // An HS256 token signed with this server's secret.
    QString signToken(const QJsonObject& claims) const;
    // The cluster template every server of this build copies (the servers' --template-cache).
    static QString templateCacheFolder();
    // An address no other test uses.
    static QString uniqueEmail(const QString& prefix = QStringLiteral("owner"));
    // `options` for a server that mails one address again at once (--mail-interval 0; the server's default is
    // 60 s between two mails to one address): for tests that mail one address several times within seconds.
    static Options mailingAtOnce(Options options);
    static Options mailingAtOnce();

private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<QProcess> m_process;
    bool launch(int timeoutMs);
    QByteArray bytesOf(const Call& call) const;
    // apikey, Authorization (the access token, else the anon key) and, with a body, Content-Type: application/json.
    Headers restHeaders(bool hasBody, const QString& accessToken) const;

    QUrl m_url;
    QString m_anonKey;
    QByteArray m_devKey;
    QString m_error;
};
