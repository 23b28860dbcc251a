#pragma once

#include <QString>

#include <stdexcept>

// A failure reported by PostgreSQL (or by libpq when the server cannot be reached), with the fields of the
// server's error report. SQLSTATE class 08 stands for "no usable connection".
class PPgError : public std::runtime_error
{
public:
    PPgError(QString sqlState, QString message, QString detail = {}, QString hint = {});

    const QString& sqlState() const { return m_sqlState; }
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    const QString& hint() const { return m_hint; }

    // True when the database is down or the connection broke (08*, 53*, 57P01 and friends).
    bool isUnavailable() const;

private:
    QString m_sqlState;
    QString m_message;
    QString m_detail;
    QString m_hint;
};
