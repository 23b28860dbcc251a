/*
 * Holds a PostgreSQL error report and tells which SQLSTATEs mean the database is unavailable.
 */
#include "pg_error.h"

PPgError::PPgError(QString sqlState, QString message, QString detail, QString hint)
    : std::runtime_error(message.toStdString())
    , m_sqlState(std::move(sqlState))
    , m_message(std::move(message))
    , m_detail(std::move(detail))
    , m_hint(std::move(hint))
{
}

bool PPgError::isUnavailable() const
{
    // 08 is connection failure and 53 insufficient resources; 57P01 to 57P03 are shutdowns or a
    // server not yet accepting connections.
    return m_sqlState.startsWith(QLatin1String("08")) || m_sqlState.startsWith(QLatin1String("53"))
        || m_sqlState == QLatin1String("57P01") || m_sqlState == QLatin1String("57P02")
        || m_sqlState == QLatin1String("57P03");
}
