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
    // What a whole-number read does with a number beyond int's range.
    enum class OutOfRange {
        // Holds it at the range's nearest end.
        clamp,
        // Fails with PFormatException "<table>.<key>: out of range", the number as its source.
        fail,
    };

    PJsonReader(const QJsonObject &row, QString table);

    QString text(const QString &key) const;
    std::optional<QString> optionalText(const QString &key) const;
    std::optional<bool> optionalBool(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    // optionalNumber with its fraction dropped (toward zero), inside int's range as `outOfRange`
    // says. A number that is not finite fails: with PTypeError "<table>.<key>: expected a finite
    // number, got number" when clamping, as out of range otherwise (parsed JSON holds none).
    std::optional<int> optionalTruncatedInt(const QString &key, OutOfRange outOfRange) const;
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
