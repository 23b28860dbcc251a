/*
 * Helpers of PRestRequest for editing its ordered query pairs, headers and Prefer entries, and for
 * turning values into filter text. Query pairs keep insertion order and may repeat a key:
 * appendParam adds duplicates and setParam collapses them into one. Header names match without
 * regard to case, and Prefer entries match by prefix. formatValue, formatListItem and cleanColumns
 * produce the text of parameter values, and responseCapFor derives a response-size cap from a row
 * count.
 */
#include "platform/backend/rest_request.h"

#include "platform/backend/http_client.h"
#include "platform/errors/exceptions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

// The first match keeps its position and takes the value, and later matches are removed:
// [(a,1),(b,2),(a,3)] with setParam("a","9") becomes [(a,9),(b,2)].
void PRestRequest::setParam(const QString &key, const QString &value)
{
    bool replaced = false;
    for (qsizetype i = 0; i < query.size();) {
        if (query[i].first == key) {
            if (!replaced) {
                query[i].second = value;
                replaced = true;
                ++i;
            } else {
                query.removeAt(i);
            }
        } else {
            ++i;
        }
    }
    if (!replaced)
        query.append({key, value});
}

void PRestRequest::appendParam(const QString &key, const QString &value)
{
    query.append({key, value});
}

void PRestRequest::removeParam(const QString &key)
{
    // Removes every pair with this key, not just the first.
    query.removeIf([&key](const auto &item) { return item.first == key; });
}

std::optional<QString> PRestRequest::param(const QString &key) const
{
    // When the key repeats, the first value is returned.
    for (const auto &[name, value] : query) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

void PRestRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &entry : headers) {
        // Only the first match is replaced, and it keeps its own spelling of the name.
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray PRestRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void PRestRequest::setPrefer(const QString &prefix, const QString &value)
{
    for (QString &entry : prefer) {
        // The prefix "return=" turns "return=representation" into the new value; with no match the
        // value is appended at the end.
        if (entry.startsWith(prefix)) {
            entry = value;
            return;
        }
    }
    prefer.append(value);
}

QString PRestRequest::queryString() const
{
    return PUrlEncoding::queryString(query);
}

QString PRestRequest::formatValue(const QVariant &value)
{
    // An invalid or null variant gives the filter word "null".
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            throw PArgumentError(QStringLiteral("A filter value must be a finite number"), QStringLiteral("value"));
        // Below 9e15 a whole double converts to qint64 exactly, so 1e15 prints as
        // "1000000000000000" rather than "1e+15", while 2.5 keeps its shortest form "2.5".
        if (number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return value.toString();
    // JSON scalars are converted back to a variant and formatted again; JSON null gives "null",
    // while arrays and objects reach the unsupported-type error.
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        if (json.isArray() || json.isObject())
            break;
        return formatValue(json.toVariant());
    }
    default:
        break;
    }
    throw PArgumentError(QStringLiteral("Unsupported filter value type"), QStringLiteral("value"),
                         QString::fromLatin1(value.typeName()));
}

QString PRestRequest::formatListItem(const QVariant &value)
{
    const QString text = formatValue(value);
    // An empty text is quoted, so it still counts as one item: "" becomes "\"\"", and a,b becomes
    // "\"a,b\"".
    bool needsQuotes = text.isEmpty();
    for (const QChar ch : text) {
        if (ch == QLatin1Char(',') || ch == QLatin1Char('(') || ch == QLatin1Char(')') || ch == QLatin1Char('"')
            || ch == QLatin1Char('\\') || ch.isSpace()) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    QString escaped = text;
    // Backslashes are doubled before quotes are escaped; in the other order, the backslash added
    // before each quote would be doubled too.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString PRestRequest::cleanColumns(const QString &columns)
{
    QString cleaned;
    cleaned.reserve(columns.size());
    bool quoted = false;
    // A quote toggles the quoted state, so ` id, "full name" ` becomes `id,"full name"`.
    for (const QChar ch : columns) {
        if (ch.isSpace() && !quoted)
            continue;
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        cleaned.append(ch);
    }
    return cleaned;
}

qint64 PRestRequest::responseCapFor(qint64 rows)
{
    const qint64 defaultCap = PHttpClient::kDefaultMaxResponseBytes;
    if (rows < 0)
        return defaultCap;
    // Comparing against the quotient avoids computing rows times the row allowance for huge
    // counts. Any count whose cap would reach the default cap gets the default cap.
    if (rows >= (defaultCap - answerAllowanceBytes) / rowAllowanceBytes)
        return defaultCap;
    // With answer allowance A and row allowance R, 10 rows get A + 10R.
    return answerAllowanceBytes + rows * rowAllowanceBytes;
}
