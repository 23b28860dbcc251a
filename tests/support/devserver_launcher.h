#pragma once

#include <QByteArray>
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

class QProcess;

// Starts a parlivo-devserver for a test: a fresh temporary data folder, a free port, and the cluster copied
// from a template that is built once per build folder (in the system temp folder), so a start costs well
// under a second after the first. Tests share one launcher per test executable (create it in initTestCase)
// and keep test cases independent by signing up their own owners (uniqueEmail()).
// The helpers below talk plain HTTP/1.1 over a blocking socket; they need no event loop.
class PDevServerLauncher
{
public:
    struct Options
    {
        bool demo = false;
        bool autoConfirm = false;
        QStringList extraArguments;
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
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QUrl url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }
    QByteArray jwtSecret() const;
    QString dataDir() const;
    // Everything the server printed so far (mail lines included).
    QString output() const;
    // Process id of the server's postmaster (0 when unknown).
    qint64 postgresPid() const;

    // One request; the bytes are sent as given plus Host, Content-Length and Connection: close.
    Reply request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                  const Headers& headers = {}) const;
    // Sends raw bytes and returns the raw answer (for malformed-request tests).
    QByteArray rawRequest(const QByteArray& bytes) const;
    // apikey, Authorization (the access token, else the anon key) and, with a body, Content-Type: application/json.
    Reply rest(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
               const QString& accessToken = {}, const Headers& extraHeaders = {}) const;
    // As rest(), plus the auth API version header.
    Reply auth(const QByteArray& method, const QByteArray& target, const QJsonObject& body = {},
               const QString& accessToken = {}) const;
    Reply function(const QString& name, const QJsonObject& body, const QString& accessToken = {}) const;

    // Messages of the outbox, oldest first, optionally only those to one address and of one kind.
    QJsonArray outbox(const QString& email = {}, const QString& kind = {}) const;
    QJsonObject lastMail(const QString& email, const QString& kind = {}) const;
    void clearOutbox() const;

    // Signs up, confirms through the mailed token hash and returns the session (access_token, refresh_token, user).
    QJsonObject createOwner(const QString& email, const QString& password = QStringLiteral("secret-123")) const;
    QJsonObject signIn(const QString& email, const QString& password) const;
    // An HS256 token signed with this server's secret.
    QString signToken(const QJsonObject& claims) const;
    // An address no other test uses.
    static QString uniqueEmail(const QString& prefix = QStringLiteral("owner"));

private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<QProcess> m_process;
    QUrl m_url;
    QString m_anonKey;
    QString m_error;
};
