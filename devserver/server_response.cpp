/*
 * Builds the answers the services return: headers are looked up by name without regard to case,
 * the json factories set the body and a JSON content type, empty gives a bare status, and
 * reasonPhrase turns a status code into its reason text.
 */
#include "server_response.h"

#include <QJsonDocument>

// Overwrites the value of the first header whose name matches without regard to case, so setting
// "content-type" after "Content-Type" keeps one entry under the first spelling. Only a name not
// yet present is appended at the end.
void PServerResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& item : headers) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    }
    headers.append({name, value});
}

// Returns the value of the first header matching without regard to case, or an empty array when
// none does.
QByteArray PServerResponse::header(const QByteArray& name) const
{
    for (const auto& item : headers) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    }
    return {};
}

PServerResponse PServerResponse::json(int status, const QByteArray& jsonText)
{
    PServerResponse response;
    response.status = status;
    response.body = jsonText;
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    return response;
}

PServerResponse PServerResponse::json(int status, const QJsonObject& object)
{
    // Compact output keeps the body free of indentation and line breaks.
    return json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

PServerResponse PServerResponse::json(int status, const QJsonArray& array)
{
    return json(status, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

PServerResponse PServerResponse::empty(int status)
{
    PServerResponse response;
    response.status = status;
    return response;
}

// Any code not listed gets the generic text "Status", so an unusual code such as 418 still gets a
// non-empty phrase.
QByteArray PServerResponse::reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
