#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>

// One HTTP answer: status, headers and body. Content-Length and Connection are added when it is sent.
class PServerResponse
{
public:
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Milliseconds to hold the answer back before it is written (scripted slow answers).
    int delayMs = 0;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;

    static PServerResponse json(int status, const QByteArray& jsonText);
    static PServerResponse json(int status, const QJsonObject& object);
    static PServerResponse json(int status, const QJsonArray& array);
    static PServerResponse empty(int status);
    static QByteArray reasonPhrase(int status);
};
