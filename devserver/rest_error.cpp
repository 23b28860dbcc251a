/*
 * Builds the REST service's JSON error answers, with the fields code, message, details and hint,
 * and maps PostgreSQL errors to HTTP statuses. fromDatabase picks the status from the SQLSTATE.
 * badQuery and badBody make the fixed 400 answers for requests that could not be parsed.
 */
#include "rest_error.h"

#include "pg_error.h"

#include <QJsonObject>

PRestError::PRestError(int status, QString code, QString message, QJsonValue details, QJsonValue hint)
    : m_status(status)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
{
}

PServerResponse PRestError::response() const
{
    PServerResponse response = PServerResponse::json(m_status, QJsonObject{{QStringLiteral("code"), m_code},
                                                                           {QStringLiteral("message"), m_message},
                                                                           {QStringLiteral("details"), m_details},
                                                                           {QStringLiteral("hint"), m_hint}});
    // Token errors also get a WWW-Authenticate header. Double quotes in the message become single
    // quotes so the quoted error_description stays one value.
    if (m_code == QLatin1String("PGRST303") || m_code == QLatin1String("PGRST301"))
        response.setHeader("WWW-Authenticate", QByteArray("Bearer error=\"invalid_token\", error_description=\"")
                                                   + m_message.toUtf8().replace('"', '\'') + '"');
    return response;
}

PRestError PRestError::fromDatabase(const PPgError& error, bool signedIn)
{
    const QString& state = error.sqlState();
    // Any SQLSTATE not listed below keeps 400.
    int status = 400;
    // Unavailability is tested first, so 08006, for example, gives 503 although no branch below
    // names it.
    if (error.isUnavailable())
        status = 503;
    else if (state == QLatin1String("23505") || state == QLatin1String("23503"))
        status = 409;
    else if (state == QLatin1String("42501"))
        status = signedIn ? 403 : 401;
    else if (state == QLatin1String("42P01") || state == QLatin1String("42883"))
        status = 404;
    else if (state == QLatin1String("P0001"))
        status = 400;
    else if (state.startsWith(QLatin1String("P0")))
        status = 500;
    else if (state == QLatin1String("25006"))
        status = 405;
    if (status == 503)
        return PRestError(503, state, QStringLiteral("Could not connect with the database"));
    const auto optional = [](const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); };
    return PRestError(status, state, error.message(), optional(error.detail()), optional(error.hint()));
}

PRestError PRestError::badQuery(const QString& message, const QString& details)
{
    return PRestError(400, QStringLiteral("PGRST100"), message,
                      details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(details));
}

PRestError PRestError::badBody(const QString& message)
{
    return PRestError(400, QStringLiteral("PGRST102"), message);
}
