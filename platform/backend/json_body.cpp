#include "platform/backend/json_body.h"

#include "platform/errors/exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace PJsonBody {

std::optional<QString> mediaType(const PHttpResponse &response)
{
    if (!response.hasHeader("Content-Type"))
        return std::nullopt;
    QByteArray type = response.header("Content-Type");
    const int semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    return QString::fromLatin1(type.trimmed().toLower());
}

bool isJsonContentType(const QByteArray &contentType)
{
    QByteArray type = contentType;
    const int semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    type = type.trimmed().toLower();
    return type == "application/json" || (type.startsWith("application/") && type.endsWith("+json"));
}

QByteArray withoutByteOrderMark(const QByteArray &text)
{
    return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

std::optional<QJsonValue> tryParse(const QByteArray &text)
{
    const QByteArray trimmed = withoutByteOrderMark(text.trimmed()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    // QJsonDocument reads only objects and arrays; a scalar is read as the only element of an array.
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        const QJsonDocument document = QJsonDocument::fromJson(trimmed, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        if (document.isObject())
            return QJsonValue(document.object());
        return QJsonValue(document.array());
    }
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

QJsonValue parse(const PHttpResponse &response)
{
    if (response.body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    const auto type = mediaType(response);
    if (!type || !isJsonContentType(type->toLatin1()))
        throw PHttpContentTypeException(type, response.url);
    const auto value = tryParse(response.body);
    if (!value)
        throw PFormatException(QStringLiteral("The response of %1 is not valid JSON")
                                   .arg(response.url.toString(QUrl::RemoveQuery)));
    return *value;
}

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

QByteArray compact(const QJsonValue &value, const QStringList &keyOrder)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (!value.isObject())
        throw PArgumentError(QStringLiteral("Only an object or an array is a JSON body"), QStringLiteral("value"),
                             kindName(value));
    const QJsonObject object = value.toObject();
    if (keyOrder.isEmpty())
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    QStringList keys;
    for (const QString &key : keyOrder) {
        if (object.contains(key) && !keys.contains(key))
            keys.append(key);
    }
    for (const QString &key : object.keys()) {
        if (!keys.contains(key))
            keys.append(key);
    }
    // Each member is written by QJsonDocument as a one-member object, so keys and values are escaped
    // exactly as it escapes them.
    QByteArray text = "{";
    for (const QString &key : std::as_const(keys)) {
        const QByteArray member = QJsonDocument(QJsonObject{{key, object.value(key)}}).toJson(QJsonDocument::Compact);
        if (text.size() > 1)
            text += ',';
        text += member.mid(1, member.size() - 2);
    }
    text += '}';
    return text;
}

} // namespace PJsonBody
