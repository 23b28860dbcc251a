#pragma once

#include "app/utils/parlivo_logger.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_wait.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

class PSupabaseDataSource;

// One answer no sound backend gives, and the type name of the failure a call ends in when it gets it
// ("no error" when the call goes on as usual).
struct PMalformedAnswer
{
    QByteArray name;
    PScriptedReply reply;
    QString failure;
};

// The scripted server a malformed-answer test talks to, and a data source signed in through it with
// the limits below.
struct PMalformedBackend
{
    std::unique_ptr<PScriptedHttpServer> scripted;
    std::shared_ptr<PSupabaseDataSource> supabase;

    // False when the data source is not signed in as `userId`.
    bool start(const QString &userId, const ParlivoLoggerPtr &logger);
    void stop();
};

// The pieces the malformed-answer tests of the repositories share: the data source's limits, the
// answers that break every call alike, and the outcome of a call in one shape whatever it returns.
namespace PMalformedAnswers {

// Small, so that a stalled body and an oversized one fail quickly; the same code paths as the
// application's defaults. Give both to PTestDataSource::makeSignedInWithLimits.
inline constexpr std::chrono::milliseconds deadline{1500};
inline constexpr qint64 sizeCap = 64 * 1024;

// The user the malformed backend signs in.
inline const QString userId = QStringLiteral("user-1");

inline const QString noError = QStringLiteral("no error");
inline const QString socketFailure = QStringLiteral("ClientException with SocketException");

// `body` sent in two parts, the second never (the deadline runs out first).
PScriptedReply stalled(const QByteArray &body);
// The first half of `body` under a Content-Length of the whole, then the connection closes.
PScriptedReply cutOff(const QByteArray &body);
// `body` after so much white space that the whole is over `sizeCap`: valid JSON that the cap, not
// the parser, must refuse.
PScriptedReply oversized(const QByteArray &body, qint64 cap = sizeCap);
// `rows` (rows of JSON text, comma-separated) as a JSON array.
QByteArray list(const QByteArray &rows);
// `row` (an object as JSON text) with the column `key` set to `json` (a JSON text).
QByteArray withColumn(const QByteArray &row, const QString &key, const QByteArray &json);

// A 200 whose body is the backend's error object (what a misconfigured proxy or function may send).
PScriptedReply okWithErrorBody();
// The error page of a proxy in front of the backend.
PScriptedReply proxyErrorPage();

// Answers that end a REST call of the backend client the same way whatever it expects, built
// around `body`, a good answer to it: truncated JSON, the body cut off by a closed connection, a
// body over the cap, a proxy's HTML error page, a stalled body, a dropped connection.
QList<PMalformedAnswer> broken(const QByteArray &body);

// The steps at which a write's connection is cut, beyond those of broken() (a dropped connection
// before the first byte, a body cut off midway): after the status line and after the headers, where
// the write must be reported as not stored, and right after the whole answer, where it is stored.
// Adds the columns "cut" (a PScriptedReply::Cut as int) and "stored" to the running _data function.
void addWriteCutRows();

// An answer sent to both calls of a repository that reads a list of rows and writes one row (and
// gets the stored row back). A row-shaped reply goes to the read inside a list.
struct ReadWriteCase
{
    const char *name;
    PScriptedReply reply;
    bool rowShaped;
    QString readFailure;
    QString writeFailure;
};

// Adds the columns "write", "reply" and "failure" to the running _data function and its rows: the
// broken() answers around a list of `row` to the read and around `row` to the write, then each case
// to the read and to the write. The rows are named "<read>: …" and "<write>: …".
void addReadWriteRows(const QByteArray &row, const char *read, const char *write, const QList<ReadWriteCase> &cases);

// An answer to one operation of a repository: the failure the call ends in ("no error" when it goes
// on) and what a call that goes on returns, described in a line.
struct OperationCase
{
    const char *name;
    PScriptedReply reply;
    QString failure;
    QString value = {};
};

// Adds the columns "operation", "reply", "failure" and "value" to the running _data function.
void addOperationColumns();
// Adds the broken() answers around `good`, a good answer to `operation`, as rows "<operation>: …".
void addBrokenRows(const QString &operation, const QByteArray &good);
// Adds the cases as rows "<operation>: …".
void addRows(const QString &operation, const QList<OperationCase> &cases);

// How a call ended: its value described in a line (for one that succeeded), or its failure.
struct Outcome
{
    bool done = false;
    std::exception_ptr error;
    QString value;

    QString failure() const { return PTestWait::typeNameOf(error); }
    QByteArray describe() const { return error ? PTestWait::describe(error) : value.toUtf8(); }
};

// Waits for the call (at most ten seconds) and describes its value with `describe`.
template<typename Awaitable, typename Describe>
Outcome outcomeOf(Awaitable &&call, Describe describe)
{
    auto settled = PTestWait::settle(std::forward<Awaitable>(call), std::chrono::milliseconds(10000));
    Outcome outcome{settled.done, settled.error, {}};
    if (settled.succeeded())
        outcome.value = describe(*settled.value);
    return outcome;
}

} // namespace PMalformedAnswers
