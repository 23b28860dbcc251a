#pragma once

#include "pg_result.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <functional>

struct pg_conn;

// One libpq connection, opened on first use and reopened after it broke. Statements take their values as
// parameters only ($1, $2 … bound as text; a null QVariant is SQL NULL), so no value is ever part of SQL text.
// A value holding a NUL byte is refused with SQLSTATE 22021, as PostgreSQL refuses NUL in text.
// Not thread-safe: every worker thread has its own (see PDatabase).
class PPgConnection
{
public:
    explicit PPgConnection(QByteArray connectionInfo);
    ~PPgConnection();
    PPgConnection(const PPgConnection&) = delete;
    PPgConnection& operator=(const PPgConnection&) = delete;

    // Throws PPgError (class 08) when the server cannot be reached.
    void ensureConnected();
    PPgResult exec(const QByteArray& sql, const QList<QVariant>& params = {});
    // Runs several statements without parameters (simple query protocol).
    void execScript(const QByteArray& sql);

    // Runs work inside BEGIN … COMMIT; rolls back and rethrows when it throws.
    void transaction(const std::function<void()>& work, bool readOnly = false);
    void rollbackQuietly();

private:
    void checkResult(pg_result* result);
    void dropConnection();

    QByteArray m_connectionInfo;
    pg_conn* m_connection = nullptr;
};
