/*
 * Runs a parlivo-devserver child process for tests and talks blocking HTTP/1.1 to it. start()
 * makes a fresh temporary data folder, and launch() builds the command line from Options, sends
 * both output streams to devserver.out in that folder, and polls that file until a "listening on"
 * line gives the URL and dev key; the anon key is then read from anon_key. Each request helper
 * builds a Call, bytesOf() turns it into bytes ending in Connection: close, rawRequest() or
 * atOnce() sends them, and parseReply() splits the answer. The rest, auth, function and dev
 * helpers differ only in the headers and path prefixes they add, and all of them need a successful
 * launch() first.
 */
#include "devserver_launcher.h"

#include "build_paths.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>

#include <vector>

namespace {

// Bound on each blocking wait of the request helpers: connecting, writing, and the whole read loop
// of one answer.
constexpr int ioTimeoutMs = 30000;

// One template per build folder, in this user's cache folder.
QString cacheFolder()
{
    // The first 12 hex digits of the SHA-1 of the build folder's path, so two build folders get
    // two template folders while one build folder reuses its template on every run.
    const QByteArray key = QCryptographicHash::hash(PBuildPaths::buildDirectory().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return parlivoCacheFolder() + QStringLiteral("/devserver-template-") + QString::fromLatin1(key);
}

// The status is the second space-separated word of the first line, so "HTTP/1.1 201 Created" gives
// 201. A header line without a colon, or starting with one, is dropped, and header names are
// stored lowercased. An answer without the blank line after its head gives status 0, no headers
// and an empty body.
PDevServerLauncher::Reply parseReply(const QByteArray& raw)
{
    PDevServerLauncher::Reply reply;
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return reply;
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    reply.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    reply.body = raw.mid(headEnd + 4);
    const QByteArray length = reply.header("content-length");
    // With Content-Length, bytes past that length are cut off; a body shorter than it is kept as
    // it is.
    if (!length.isEmpty())
        reply.body.truncate(length.toLongLong());
    return reply;
}

}

// Linear search, case-insensitive on the asked name because parseReply() stores names lowercased.
// When a header repeats, the first one wins, and an absent header gives an empty array.
QByteArray PDevServerLauncher::Reply::header(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key == lower)
            return value;
    }
    return {};
}

QString PDevServerLauncher::templateCacheFolder()
{
    return cacheFolder();
}

PDevServerLauncher::PDevServerLauncher()
    : PDevServerLauncher(Options())
{
}

PDevServerLauncher::PDevServerLauncher(Options options)
    : m_options(std::move(options))
{
}

PDevServerLauncher::Options PDevServerLauncher::mailingAtOnce(Options options)
{
    // Appends to the caller's extraArguments, so the arguments and options already set are kept.
    options.extraArguments += {QStringLiteral("--mail-interval"), QStringLiteral("0")};
    return options;
}

PDevServerLauncher::Options PDevServerLauncher::mailingAtOnce()
{
    return mailingAtOnce(Options());
}

PDevServerLauncher::~PDevServerLauncher()
{
    stop();
}

// Each start gets a new data folder: the old server is stopped first, and replacing m_dataDir lets
// QTemporaryDir remove the previous folder.
bool PDevServerLauncher::start(int timeoutMs)
{
    stop();
    m_error.clear();
    m_dataDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/parlivo-devserver-test-XXXXXX"));
    if (!m_dataDir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary data folder");
        return false;
    }
    return launch(timeoutMs);
}

bool PDevServerLauncher::restart(int timeoutMs)
{
    // With no data folder yet, this is a plain start(); otherwise the folder, with its cluster and
    // the files the last run wrote, is reused.
    if (!m_dataDir)
        return start(timeoutMs);
    stop();
    m_error.clear();
    return launch(timeoutMs);
}

bool PDevServerLauncher::launch(int timeoutMs)
{
    const QString logPath = m_dataDir->filePath(QStringLiteral("devserver.out"));
    // Port 0 leaves the choice of port to the server, which is why the URL has to be read from its
    // output afterwards.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_dataDir->path(),
                          QStringLiteral("--template-cache"),
                          m_options.templateCache.isEmpty() ? cacheFolder() : m_options.templateCache};
    if (m_options.demo)
        arguments << QStringLiteral("--demo");
    if (m_options.autoConfirm)
        arguments << QStringLiteral("--auto-confirm");
    if (m_options.testHooks)
        arguments << QStringLiteral("--test-hooks");
    if (m_options.maxRows)
        arguments << QStringLiteral("--max-rows") << QString::number(*m_options.maxRows);
    for (const QString& prefix : std::as_const(m_options.redirectAllow))
        arguments << QStringLiteral("--redirect-allow") << prefix;
    // Unless authLimits is set, both limits are passed as 0.
    if (!m_options.authLimits)
        arguments << QStringLiteral("--sign-ups-per-5-minutes") << QStringLiteral("0") << QStringLiteral("--mails-per-hour") << QStringLiteral("0");
    arguments << m_options.extraArguments;

    const QString server = PBuildPaths::buildDirectory() + QStringLiteral("/bin/parlivo-devserver");
    m_process = std::make_unique<QProcess>();
    // With startedThrough {"unshare", "-r"}, for example, the program is unshare and its arguments
    // are -r, the server's path, then the server's own arguments.
    if (m_options.startedThrough.isEmpty()) {
        m_process->setProgram(server);
        m_process->setArguments(arguments);
    } else {
        m_process->setProgram(m_options.startedThrough.first());
        m_process->setArguments(m_options.startedThrough.mid(1) + QStringList{server} + arguments);
    }
    // Both appended: a file opened for writing from its start would write the server's output over the lines it
    // wrote to its error output before (a line about its template cache, say). Each launch starts a new file.
    QFile::remove(logPath);
    m_process->setStandardOutputFile(logPath, QIODevice::Append);
    m_process->setStandardErrorFile(logPath, QIODevice::Append);
    // The server (and with it PostgreSQL) goes away with the test, even when the test crashes.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start();
    // This only waits for the process to run; whether the server is ready is judged below from its
    // output.
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot run %1 (build the parlivo-devserver target)").arg(m_process->program());
        m_process.reset();
        return false;
    }

    QElapsedTimer timer;
    timer.start();
    // Each pass rereads the whole log and looks for a complete address line. Otherwise it waits up
    // to 20 ms for the process to exit, and that wait is also the pause between reads.
    while (timer.elapsed() < timeoutMs) {
        const QString text = output();
        const qsizetype at = text.indexOf(QLatin1String("listening on "));
        // The line has to end in a newline, so a half-written address is never taken.
        if (at >= 0 && text.indexOf(QLatin1Char('\n'), at) > at) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), at);
            m_url = QUrl(text.mid(at + 13, end - at - 13).trimmed());
            // The dev key is printed before the address.
            const qsizetype keyAt = text.indexOf(QLatin1String("dev key: "));
            // The dev key is the first word after "dev key: " (9 characters); when that text is
            // absent, the dev key is empty.
            m_devKey = keyAt < 0 ? QByteArray() : text.mid(keyAt + 9).section(QLatin1Char(' '), 0, 0).trimmed().toLatin1();
            // The anon key is read from a file the server writes into its data folder, not from
            // its output.
            QFile keyFile(m_dataDir->filePath(QStringLiteral("anon_key")));
            if (keyFile.open(QIODevice::ReadOnly))
                m_anonKey = QString::fromLatin1(keyFile.readAll().trimmed());
            return true;
        }
        // A process that exits before printing its address ends the wait at once instead of
        // running out the timeout.
        if (m_process->state() == QProcess::NotRunning || m_process->waitForFinished(20)) {
            // Read again: what it wrote before it stopped may have come after `text` was read.
            m_error = QStringLiteral("the devserver stopped: %1").arg(output().trimmed());
            m_process.reset();
            return false;
        }
    }
    m_error = QStringLiteral("the devserver did not start in time: %1").arg(output().trimmed());
    // On a timeout the process is still running, so it is stopped here; the data folder is kept.
    stop();
    return false;
}

// Asks the server to terminate and gives it 30 s, then kills it and waits 5 s more. The data
// folder is left alone, which restart() relies on.
void PDevServerLauncher::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(30000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool PDevServerLauncher::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString PDevServerLauncher::dataDir() const
{
    return m_dataDir ? m_dataDir->path() : QString();
}

QString PDevServerLauncher::superuserSql(const QString& sql) const
{
    // Falls back to a fixed psql path when none is found on PATH.
    QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (psql.isEmpty())
        psql = QStringLiteral("/usr/lib/postgresql/15/bin/psql");
    QProcess process;
    // -h with a folder path makes psql connect through the socket in the pg folder of the data
    // folder. ON_ERROR_STOP=1 makes the first failing statement end psql with a non-zero exit
    // code.
    process.start(psql, {QStringLiteral("-h"), dataDir() + QStringLiteral("/pg"), QStringLiteral("-p"), QStringLiteral("5432"),
                         QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres"),
                         QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-qc"), sql});
    // A timeout, a crash and a non-zero exit all return psql's error output.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("psql failed: ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return {};
}

QByteArray PDevServerLauncher::jwtSecret() const
{
    QFile file(dataDir() + QStringLiteral("/jwt_secret"));
    // Empty when there is no data folder or the secret file cannot be read.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

QString PDevServerLauncher::output() const
{
    QFile file(dataDir() + QStringLiteral("/devserver.out"));
    // The file is read again on each call, so the result holds everything the process wrote up to
    // now; with no data folder it is empty.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

qint64 PDevServerLauncher::serverPid() const
{
    return isRunning() ? m_process->processId() : 0;
}

qint64 PDevServerLauncher::postgresPid() const
{
    QFile file(dataDir() + QStringLiteral("/pg/postmaster.pid"));
    // The first line of postmaster.pid holds the postmaster's process id; an unreadable file gives
    // 0.
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
}

// The answer is read until it is complete, not only until the connection closes. Once the head is
// in, a 204 or 304, or a body as long as Content-Length, ends the loop. Without Content-Length it
// reads until the peer closes or ioTimeoutMs passes. A failed connection gives an empty array.
QByteArray PDevServerLauncher::rawRequest(const QByteArray& bytes) const
{
    QTcpSocket socket;
    socket.connectToHost(m_url.host(), quint16(m_url.port()));
    if (!socket.waitForConnected(ioTimeoutMs))
        return {};
    socket.write(bytes);
    socket.waitForBytesWritten(ioTimeoutMs);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ioTimeoutMs) {
        // A second without data only ends the loop when the connection is gone.
        if (!socket.waitForReadyRead(1000)) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        answer += socket.readAll();
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const Reply partial = parseReply(answer);
            const QByteArray length = partial.header("content-length");
            const bool noBody = partial.status == 204 || partial.status == 304;
            if (noBody || (!length.isEmpty() && answer.size() - headEnd - 4 >= length.toLongLong()))
                break;
        }
    }
    // Picks up bytes that arrived after the last check.
    answer += socket.readAll();
    return answer;
}

QByteArray PDevServerLauncher::bytesOf(const Call& call) const
{
    QByteArray bytes = call.method + ' ' + call.target + " HTTP/1.1\r\nHost: " + m_url.host().toLatin1() + ':'
        + QByteArray::number(m_url.port()) + "\r\n";
    for (const auto& [name, value] : call.headers)
        bytes += name + ": " + value + "\r\n";
    // For example, Call{"POST", "/x"} with no body still gets "Content-Length: 0", while a GET
    // without a body gets none. Connection: close lets the answer end where the connection does.
    if (!call.body.isEmpty() || call.method == "POST" || call.method == "PATCH" || call.method == "PUT")
        bytes += "Content-Length: " + QByteArray::number(call.body.size()) + "\r\n";
    return bytes + "Connection: close\r\n\r\n" + call.body;
}

PDevServerLauncher::Reply PDevServerLauncher::request(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                                                      const Headers& headers) const
{
    return request(Call{method, target, body, headers});
}

PDevServerLauncher::Reply PDevServerLauncher::request(const Call& call) const
{
    return parseReply(rawRequest(bytesOf(call)));
}

QList<PDevServerLauncher::Reply> PDevServerLauncher::atOnce(const QList<Call>& calls) const
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(m_url.host(), quint16(m_url.port()));
    }
    // A call whose connection failed is answered with no status and the socket's error as its body, so that
    // the caller sees why.
    QList<Reply> replies;
    // Every connection has to be up before any request is written; one failed connection ends the
    // call early with the same error answer for every call.
    for (const auto& socket : sockets) {
        if (!socket->waitForConnected(ioTimeoutMs))
            return QList<Reply>(calls.size(), Reply{0, {}, "cannot connect: " + socket->errorString().toUtf8()});
    }
    for (qsizetype i = 0; i < calls.size(); ++i) {
        sockets[size_t(i)]->write(bytesOf(calls[i]));
        // flush() pushes the bytes out now, since these blocking helpers never return to an event
        // loop that would write them later.
        sockets[size_t(i)]->flush();
    }
    // Each call says Connection: close, so its answer ends where its connection does.
    for (const auto& socket : sockets) {
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        // Sockets are drained in call order, each with its own ioTimeoutMs, so a slow answer
        // delays reading the later ones but not their sending.
        while (socket->state() == QAbstractSocket::ConnectedState && timer.elapsed() < ioTimeoutMs) {
            socket->waitForReadyRead(1000);
            answer += socket->readAll();
        }
        answer += socket->readAll();
        replies.append(parseReply(answer));
    }
    return replies;
}

PDevServerLauncher::Headers PDevServerLauncher::restHeaders(bool hasBody, const QString& accessToken) const
{
    Headers headers{{"apikey", m_anonKey.toLatin1()},
                    {"Authorization", "Bearer " + (accessToken.isEmpty() ? m_anonKey : accessToken).toLatin1()}};
    if (hasBody)
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return headers;
}

PDevServerLauncher::Call PDevServerLauncher::restCall(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                                                      const QString& accessToken, const Headers& extraHeaders) const
{
    // Content-Type follows from a non-empty body; extraHeaders are appended after the standard
    // headers and do not replace them.
    return Call{method, target, body, restHeaders(!body.isEmpty(), accessToken) + extraHeaders};
}

PDevServerLauncher::Reply PDevServerLauncher::rest(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                                                   const QString& accessToken, const Headers& extraHeaders) const
{
    return request(restCall(method, target, body, accessToken, extraHeaders));
}

PDevServerLauncher::Call PDevServerLauncher::authCall(const QByteArray& method, const QByteArray& target, const QJsonObject& body,
                                                      const QString& accessToken) const
{
    // A GET sends no body, so its JSON object is dropped and no Content-Type is added; other
    // methods send compact JSON, "{}" for an empty object.
    const QByteArray payload = method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Targets are relative to /auth/v1, so "/signup" becomes "/auth/v1/signup".
    return Call{method, "/auth/v1" + target, payload,
                restHeaders(!payload.isEmpty(), accessToken) + Headers{{"X-Supabase-Api-Version", "2024-01-01"}}};
}

PDevServerLauncher::Reply PDevServerLauncher::auth(const QByteArray& method, const QByteArray& target, const QJsonObject& body,
                                                   const QString& accessToken) const
{
    return request(authCall(method, target, body, accessToken));
}

PDevServerLauncher::Call PDevServerLauncher::functionCall(const QString& name, const QJsonObject& body, const QString& accessToken) const
{
    // The body is always sent as compact JSON, so even an empty object gives "{}" and a
    // Content-Type header.
    return restCall("POST", "/functions/v1/" + name.toUtf8(), QJsonDocument(body).toJson(QJsonDocument::Compact), accessToken);
}

PDevServerLauncher::Reply PDevServerLauncher::function(const QString& name, const QJsonObject& body, const QString& accessToken) const
{
    return request(functionCall(name, body, accessToken));
}

PDevServerLauncher::Call PDevServerLauncher::followCall(const QString& link) const
{
    const QUrl url(link);
    return Call{"GET", url.path(QUrl::FullyEncoded).toUtf8() + '?' + url.query(QUrl::FullyEncoded).toUtf8()};
}

PDevServerLauncher::Reply PDevServerLauncher::follow(const QString& link) const
{
    return request(followCall(link));
}

PDevServerLauncher::Reply PDevServerLauncher::dev(const QByteArray& method, const QByteArray& target, const QByteArray& body) const
{
    // Authorizes with the dev key printed by this launch, with no apikey header.
    Headers headers{{"Authorization", "Bearer " + m_devKey}};
    if (!body.isEmpty())
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return request(method, target, body, headers);
}

PDevServerLauncher::Reply PDevServerLauncher::insertFeedback(const QJsonArray& rows) const
{
    return dev("POST", "/_dev/feedback", QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

PDevServerLauncher::Reply PDevServerLauncher::generateFeedback(const QJsonObject& request) const
{
    return dev("POST", "/_dev/feedback/generate", QJsonDocument(request).toJson(QJsonDocument::Compact));
}

PDevServerLauncher::Reply PDevServerLauncher::insertSummaries(const QJsonArray& rows) const
{
    return dev("POST", "/_dev/ai_summaries", QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

PDevServerLauncher::Reply PDevServerLauncher::scriptFunction(const QString& name, const QJsonObject& answer) const
{
    return dev("POST", "/_dev/functions/" + name.toUtf8() + "/next", QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

QJsonArray PDevServerLauncher::outbox(const QString& email, const QString& kind) const
{
    // Both filters are percent-encoded; an empty email still sends "email=", while an empty kind
    // leaves out the kind parameter.
    QByteArray target = "/_dev/outbox?email=" + QUrl::toPercentEncoding(email);
    if (!kind.isEmpty())
        target += "&kind=" + QUrl::toPercentEncoding(kind);
    // An answer that is not a JSON array, such as an error object, gives an empty array.
    return dev("GET", target).array();
}

QJsonObject PDevServerLauncher::lastMail(const QString& email, const QString& kind) const
{
    const QJsonArray messages = outbox(email, kind);
    // The outbox is ordered oldest first, so the last element is the newest mail.
    return messages.isEmpty() ? QJsonObject() : messages.last().toObject();
}

void PDevServerLauncher::clearOutbox() const
{
    dev("DELETE", "/_dev/outbox");
}

// A sign-up answered with any status but 200 gives an empty object. A 200 that already carries
// access_token is returned as the session. Otherwise the newest confirmation mail to that address
// supplies the token_hash that /verify exchanges for the session.
QJsonObject PDevServerLauncher::createOwner(const QString& email, const QString& password) const
{
    const Reply signUp = auth("POST", "/signup", {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    if (signUp.status != 200)
        return {};
    if (signUp.object().contains(QLatin1String("access_token")))
        return signUp.object();
    const QString tokenHash = lastMail(email, QStringLiteral("confirmation")).value(QLatin1String("token_hash")).toString();
    const Reply verify = auth("POST", "/verify", {{QStringLiteral("type"), QStringLiteral("signup")}, {QStringLiteral("token_hash"), tokenHash}});
    return verify.status == 200 ? verify.object() : QJsonObject();
}

QJsonObject PDevServerLauncher::signIn(const QString& email, const QString& password) const
{
    const Reply reply = auth("POST", "/token?grant_type=password", {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    return reply.status == 200 ? reply.object() : QJsonObject();
}

// Builds header.payload in base64url without padding and signs that text with HMAC-SHA256 under
// jwtSecret(). The signature, in the same encoding, is appended after a dot.
QString PDevServerLauncher::signToken(const QJsonObject& claims) const
{
    constexpr auto options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray input = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(options) + '.'
        + QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(options);
    const QByteArray signature = QMessageAuthenticationCode::hash(input, jwtSecret(), QCryptographicHash::Sha256).toBase64(options);
    return QString::fromLatin1(input + '.' + signature);
}

QString PDevServerLauncher::uniqueEmail(const QString& prefix)
{
    return QStringLiteral("%1-%2@example.test").arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(16));
}
