#pragma once

#include "server_response.h"

#include <QJsonValue>
#include <QString>

#include <exception>

class PPgError;

// An error answer of the REST gateway: {"code","message","details","hint"} with its HTTP status.
class PRestError : public std::exception
{
public:
    PRestError(int status, QString code, QString message, QJsonValue details = QJsonValue::Null,
               QJsonValue hint = QJsonValue::Null);

    const char* what() const noexcept override { return "PRestError"; }
    int status() const { return m_status; }
    const QString& code() const { return m_code; }
    PServerResponse response() const;

    // Maps a database error to the protocol's status: 23505/23503 409, 42501 403 (401 for anon),
    // 42P01/42883 404, P0001 400, other P0 500, 25006 405, unavailable 503, everything else 400.
    static PRestError fromDatabase(const PPgError& error, bool signedIn);
    static PRestError badQuery(const QString& message, const QString& details = {});
    static PRestError badBody(const QString& message);

private:
    int m_status;
    QString m_code;
    QString m_message;
    QJsonValue m_details;
    QJsonValue m_hint;
};
