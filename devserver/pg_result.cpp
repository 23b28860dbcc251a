/*
 * Shares one libpq result among copies of PPgResult and reads its cells as text. A
 * default-constructed result reads as empty, and cells out of range read as null.
 */
#include "pg_result.h"

#include <libpq-fe.h>

// PQclear is the deleter, so the result is freed when the last copy goes away.
PPgResult::PPgResult(pg_result* result)
    : m_result(result, &PQclear)
{
}

int PPgResult::rowCount() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

int PPgResult::columnCount() const
{
    return m_result ? PQnfields(m_result.get()) : 0;
}

int PPgResult::columnIndex(const char* name) const
{
    return m_result ? PQfnumber(m_result.get(), name) : -1;
}

bool PPgResult::isNull(int row, int column) const
{
    // Missing or out-of-range cells count as null, so bytes and text return empty instead of
    // reading past the result.
    if (!m_result || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return true;
    return PQgetisnull(m_result.get(), row, column) == 1;
}

QByteArray PPgResult::bytes(int row, int column) const
{
    if (isNull(row, column))
        return {};
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

QString PPgResult::text(int row, int column) const
{
    return QString::fromUtf8(bytes(row, column));
}

QString PPgResult::text(int row, const char* column) const
{
    return text(row, columnIndex(column));
}

bool PPgResult::boolean(int row, int column) const
{
    // "t" is PostgreSQL's text form of true; null and any other text are false.
    return bytes(row, column) == "t";
}

int PPgResult::integer(int row, int column) const
{
    // Null or non-numeric text gives 0.
    return bytes(row, column).toInt();
}

int PPgResult::affectedRows() const
{
    // PQcmdTuples gives an empty text for statements that report no count, and toInt turns that
    // into 0.
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toInt() : 0;
}
