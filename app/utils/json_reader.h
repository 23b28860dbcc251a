#pragma once

#include "platform/time/utc_timestamp.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Reads the columns of one backend row, checking each value's kind. A value of another kind fails
// with PTypeError "<table>.<key>: expected <kind>, got <kind>"; an optional value may be missing
// or null.
class PJsonReader
{
public:
    PJsonReader(const QJsonObject &row, QString table);

    QString text(const QString &key) const;
    std::optional<QString> optionalText(const QString &key) const;
    std::optional<bool> optionalBool(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    std::optional<QJsonObject> optionalObject(const QString &key) const;
    // A text in ISO-8601; another text fails with PFormatException
    // "<table>.<key>: invalid date format".
    PUtcTimestamp timestamp(const QString &key) const;

    // Fails with the PTypeError for `key`, whose value is not of the kind `expected` names.
    [[noreturn]] void fail(const QString &key, const QString &expected) const;

    // The kind of a JSON value as the failures name it: null, boolean, number, text, array,
    // object, or nothing for a missing value.
    static QString kindName(const QJsonValue &value);

private:
    std::optional<QJsonValue> optionalValue(const QString &key, QJsonValue::Type type, const QString &expected) const;

    QJsonObject m_row;
    QString m_table;
};
