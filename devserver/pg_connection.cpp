/*
 * Wraps one libpq connection. Every statement first passes through ensureConnected, which reopens
 * a missing or broken connection, and then through checkResult, which turns a failed result into a
 * PPgError and drops the connection when libpq itself failed. exec binds its parameters as text
 * through PQexecParams, while execScript sends raw SQL through PQexec. transaction wraps work in
 * BEGIN and COMMIT and falls back to rollbackQuietly when the work throws.
 */
#include "pg_connection.h"

#include "pg_error.h"

#include <libpq-fe.h>

#include <vector>

namespace {

// Gives an empty text when the result carries no such diagnostic field.
QString field(const PGresult* result, int code)
{
    const char* value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

}

PPgConnection::PPgConnection(QByteArray connectionInfo)
    : m_connectionInfo(std::move(connectionInfo))
{
}

PPgConnection::~PPgConnection()
{
    dropConnection();
}

void PPgConnection::dropConnection()
{
    if (m_connection) {
        PQfinish(m_connection);
        m_connection = nullptr;
    }
}

// A connection whose status is no longer CONNECTION_OK is finished and replaced, so callers never
// have to track its state.
void PPgConnection::ensureConnected()
{
    if (m_connection && PQstatus(m_connection) == CONNECTION_OK)
        return;
    dropConnection();
    m_connection = PQconnectdb(m_connectionInfo.constData());
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
        // The handle is freed before throwing so the next call starts over; 08006 makes
        // isUnavailable true for the caller.
        dropConnection();
        throw PPgError(QStringLiteral("08006"), QStringLiteral("could not connect to the database"), message);
    }
    // Server notices are swallowed instead of reaching libpq's default notice output.
    PQsetNoticeProcessor(m_connection, [](void*, const char*) {}, nullptr);
}

void PPgConnection::checkResult(pg_result* result)
{
    // A null result counts as a fatal error.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return;
    // The fields are copied out before PQclear frees the result they point into.
    QString state = result ? field(result, PG_DIAG_SQLSTATE) : QString();
    QString message = result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : QString();
    const QString detail = result ? field(result, PG_DIAG_MESSAGE_DETAIL) : QString();
    const QString hint = result ? field(result, PG_DIAG_MESSAGE_HINT) : QString();
    if (result)
        PQclear(result);
    // Errors without SQLSTATE come from libpq itself: the connection is unusable.
    if (PQstatus(m_connection) != CONNECTION_OK || state.isEmpty()) {
        dropConnection();
        if (state.isEmpty())
            state = QStringLiteral("08006");
        if (message.isEmpty())
            message = QStringLiteral("the database connection was lost");
    }
    if (state.isEmpty())
        state = QStringLiteral("XX000");
    throw PPgError(state, message, detail, hint);
}

PPgResult PPgConnection::exec(const QByteArray& sql, const QList<QVariant>& params)
{
    ensureConnected();
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    storage.reserve(params.size());
    values.reserve(params.size());
    // For example, params {true, QVariant(), 42} are sent as "true", NULL and "42".
    for (const QVariant& param : params) {
        if (param.isNull()) {
            values.push_back(nullptr);
            continue;
        }
        if (param.typeId() == QMetaType::Bool)
            storage.push_back(param.toBool() ? "true" : "false");
        else if (param.typeId() == QMetaType::QByteArray)
            storage.push_back(param.toByteArray());
        else
            storage.push_back(param.toString().toUtf8());
        // libpq passes values as C strings: a NUL byte would silently cut the value. PostgreSQL refuses NUL in
        // text, so refuse it the same way.
        if (storage.back().contains('\0'))
            throw PPgError(QStringLiteral("22021"), QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"));
        // These pointers stay valid because storage was reserved to params.size(), so push_back
        // never reallocates it.
        values.push_back(storage.back().constData());
    }
    // Null types let the server infer each parameter's type, and result format 0 asks for text.
    pg_result* result = PQexecParams(m_connection, sql.constData(), int(values.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0);
    checkResult(result);
    return PPgResult(result);
}

void PPgConnection::execScript(const QByteArray& sql)
{
    ensureConnected();
    // PQexec runs several semicolon-separated statements and returns only the last one's result,
    // which is the one checked.
    pg_result* result = PQexec(m_connection, sql.constData());
    checkResult(result);
    PQclear(result);
}

void PPgConnection::rollbackQuietly()
{
    // A dead connection has nothing to roll back, because the server ends its transaction when the
    // connection closes.
    if (!m_connection || PQstatus(m_connection) != CONNECTION_OK)
        return;
    if (PQtransactionStatus(m_connection) == PQTRANS_IDLE)
        return;
    // The result is discarded, so a failing rollback cannot replace the exception being rethrown.
    PQclear(PQexec(m_connection, "ROLLBACK"));
}

void PPgConnection::transaction(const std::function<void()>& work, bool readOnly)
{
    // BEGIN sits outside the try: if it fails, no transaction is open and nothing needs rolling
    // back.
    exec(readOnly ? "BEGIN READ ONLY" : "BEGIN");
    try {
        work();
        exec("COMMIT");
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}
