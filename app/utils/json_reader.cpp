/*
 * Reads typed columns from one backend row and turns every kind mismatch into an exception naming
 * the table, key, expected kind and found kind. Each optional reader goes through optionalValue,
 * which maps a missing or null value to an empty result and otherwise demands one exact JSON type.
 * The int reader builds on optionalNumber and adds range handling; the timestamp reader builds on
 * text and adds a format check.
 */
#include "app/utils/json_reader.h"

#include "platform/errors/exceptions.h"

#include <cmath>
#include <limits>

PJsonReader::PJsonReader(const QJsonObject &row, QString table)
    : m_row(row)
    , m_table(std::move(table))
{
}

QString PJsonReader::kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Undefined:
        // QJsonObject::value gives Undefined for a missing key, so a missing key falls through to
        // "nothing".
        break;
    }
    return QStringLiteral("nothing");
}

void PJsonReader::fail(const QString &key, const QString &expected) const
{
    // The found kind is read again from the row, so a missing key reports "got nothing".
    throw PTypeError(QStringLiteral("%1.%2: expected %3, got %4")
                         .arg(m_table, key, expected, kindName(m_row.value(key))));
}

QString PJsonReader::text(const QString &key) const
{
    const QJsonValue value = m_row.value(key);
    if (!value.isString())
        fail(key, QStringLiteral("text"));
    return value.toString();
}

std::optional<QJsonValue> PJsonReader::optionalValue(const QString &key, QJsonValue::Type type,
                                                     const QString &expected) const
{
    const QJsonValue value = m_row.value(key);
    // A missing key and an explicit null are treated alike: both give nullopt and never fail.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // The expected text gains " or null" only here, e.g. a text in a numeric column reports
    // "expected a number or null, got text".
    if (value.type() != type)
        fail(key, expected + QStringLiteral(" or null"));
    return value;
}

std::optional<QString> PJsonReader::optionalText(const QString &key) const
{
    if (const std::optional<QJsonValue> value = optionalValue(key, QJsonValue::String, QStringLiteral("text")))
        return value->toString();
    return std::nullopt;
}

std::optional<bool> PJsonReader::optionalBool(const QString &key) const
{
    if (const std::optional<QJsonValue> value = optionalValue(key, QJsonValue::Bool, QStringLiteral("a boolean")))
        return value->toBool();
    return std::nullopt;
}

std::optional<double> PJsonReader::optionalNumber(const QString &key) const
{
    if (const std::optional<QJsonValue> value = optionalValue(key, QJsonValue::Double, QStringLiteral("a number")))
        return value->toDouble();
    return std::nullopt;
}

std::optional<int> PJsonReader::optionalTruncatedInt(const QString &key, OutOfRange outOfRange) const
{
    const std::optional<double> found = optionalNumber(key);
    if (!found)
        return std::nullopt;
    // Truncation toward zero comes before the range check: 2147483647.9 becomes 2147483647 and
    // fits, -3.7 becomes -3.
    const double number = std::trunc(*found);
    if (number >= double(std::numeric_limits<int>::min()) && number <= double(std::numeric_limits<int>::max()))
        return int(number);
    // With fail, a non-finite number also throws this out-of-range PFormatException, with the
    // original number as its source text.
    if (outOfRange == OutOfRange::fail)
        throw PFormatException(QStringLiteral("%1.%2: out of range").arg(m_table, key), QString::number(*found));
    if (!std::isfinite(number))
        fail(key, QStringLiteral("a finite number"));
    // Clamping holds the number at the nearest end: 3e10 gives INT_MAX, -3e10 gives INT_MIN.
    return number < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}

std::optional<QJsonObject> PJsonReader::optionalObject(const QString &key) const
{
    if (const std::optional<QJsonValue> value = optionalValue(key, QJsonValue::Object, QStringLiteral("an object")))
        return value->toObject();
    return std::nullopt;
}

PUtcTimestamp PJsonReader::timestamp(const QString &key) const
{
    // A missing or non-text value fails here with PTypeError, before any date parsing.
    const QString value = text(key);
    const std::optional<PUtcTimestamp> time = PUtcTimestamp::parse(value);
    if (!time)
        throw PFormatException(QStringLiteral("%1.%2: invalid date format").arg(m_table, key), value);
    return *time;
}
