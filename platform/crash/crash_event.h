#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QList>
#include <QPair>
#include <QString>

// One event for the crash-report service.
struct PCrashEvent
{
    struct ExceptionEntry
    {
        QString type;       // stable type name, e.g. "AuthApiException"
        QString value;      // the failure's message
        QString thrownText; // text form of the thrown object the entry was built from
    };

    QString eventId; // 32 lowercase hex digits; assigned on capture when empty
    QDateTime timestamp;
    QString platform = QStringLiteral("native");
    QString level = QStringLiteral("error"); // debug, info, warning, error, fatal
    QString thrownText;                      // text form of the thrown object, empty when none
    QList<ExceptionEntry> exceptions;
    QList<QPair<QString, QString>> tags; // in insertion order
    QString message;
    QString stackTrace;

    QString tag(const QString &key) const; // empty when absent
    void setTag(const QString &key, const QString &value);

    // The event as the ingest endpoint's JSON payload.
    QJsonObject toJson(const QString &release, const QString &environment) const;
};
Q_DECLARE_METATYPE(PCrashEvent)
