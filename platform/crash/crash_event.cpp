#include "platform/crash/crash_event.h"

#include <QJsonArray>

QString PCrashEvent::tag(const QString &key) const
{
    for (const auto &[k, v] : tags) {
        if (k == key)
            return v;
    }
    return {};
}

void PCrashEvent::setTag(const QString &key, const QString &value)
{
    for (auto &entry : tags) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    tags.append({key, value});
}

QJsonObject PCrashEvent::toJson(const QString &release, const QString &environment) const
{
    QJsonObject event{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), timestamp.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("level"), level},
        {QStringLiteral("logger"), QStringLiteral("parlivo")},
    };
    if (!release.isEmpty())
        event.insert(QStringLiteral("release"), release);
    if (!environment.isEmpty())
        event.insert(QStringLiteral("environment"), environment);
    if (!message.isEmpty())
        event.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), message}});
    if (!exceptions.isEmpty()) {
        QJsonArray values;
        for (const auto &entry : exceptions) {
            QJsonObject value{{QStringLiteral("type"), entry.type}, {QStringLiteral("value"), entry.value}};
            if (!stackTrace.isEmpty())
                value.insert(QStringLiteral("stacktrace"),
                             QJsonObject{{QStringLiteral("frames"),
                                          QJsonArray{QJsonObject{{QStringLiteral("function"), stackTrace}}}}});
            values.append(value);
        }
        event.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), values}});
    }
    if (!tags.isEmpty()) {
        QJsonObject tagObject;
        for (const auto &[k, v] : tags)
            tagObject.insert(k, v);
        event.insert(QStringLiteral("tags"), tagObject);
    }
    return event;
}
