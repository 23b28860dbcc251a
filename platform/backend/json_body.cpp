/*
 * Handles JSON bodies: it checks a response's media type and parses the body into a QJsonValue
 * (scalars included). It can outline or shorten a JSON array text at its top level without parsing
 * the elements. It also writes a value compactly with chosen keys first. parse() combines the
 * media-type check and parsing and throws the platform's exceptions. The array helpers share
 * walkArray, which follows only brackets, braces, commas and strings.
 */
#include "platform/backend/json_body.h"

#include "platform/errors/exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstring>

namespace PJsonBody {

// None only when the header is absent. A present header yields its type with parameters cut off
// and lower-cased: "Text/HTML; charset=x" gives "text/html".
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
    // Accepts plain application/json or a +json suffix under application/:
    // "application/problem+json; charset=utf-8" passes, "text/json" does not.
    return type == "application/json" || (type.startsWith("application/") && type.endsWith("+json"));
}

QByteArray withoutByteOrderMark(const QByteArray &text)
{
    return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

std::optional<QJsonValue> tryParse(const QByteArray &text)
{
    // Trims both before and after the mark is removed, so whitespace on either side of it does not
    // matter.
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
    // Wrapping "true" gives [true] and so true. Text such as "1, 2" wraps into two elements and is
    // rejected, as is anything the reader cannot parse.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The position after the closing quote of the string whose opening quote is at `at`, or -1.
qsizetype afterString(QByteArrayView text, qsizetype at)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin + at + 1;
    while (p < end) {
        const char *quote = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
        if (!quote)
            return -1;
        // A quote after an odd number of backslashes is part of the string.
        const char *slash = quote;
        // For `"a\\"`, the quote follows two backslashes, an even count, so the string ends there.
        // After `\"`, one backslash keeps the string open and the search goes on past that quote.
        while (slash > p && slash[-1] == '\\')
            --slash;
        if ((quote - slash) % 2 == 0)
            return quote - begin + 1;
        p = quote + 1;
    }
    return -1;
}

} // namespace

namespace {

// The top level of a JSON array text: its outline, and, when it holds more than `stopAfter`
// elements (0: no stop), where the `stopAfter`-th element ends; the rest is then not looked at.
struct ArrayWalk
{
    ArrayOutline outline;
    qsizetype cutAt = -1;
};

// Follows only brackets, braces, commas and strings; elements are not checked as JSON, so this
// yields an outline, not a validation. Anything but whitespace after the closing bracket rejects
// the whole text.
std::optional<ArrayWalk> walkArray(QByteArrayView text, qsizetype stopAfter)
{
    qsizetype at = 0;
    const qsizetype size = text.size();
    const auto skipSpace = [&] {
        while (at < size && isJsonSpace(text[at]))
            ++at;
    };
    skipSpace();
    if (at >= size || text[at] != '[')
        return std::nullopt;
    ++at;
    skipSpace();
    ArrayWalk walk;
    ArrayOutline &outline = walk.outline;
    if (at < size && text[at] == ']') {
        ++at;
        skipSpace();
        return at == size ? std::optional(walk) : std::nullopt;
    }
    while (true) {
        // One element: up to the comma or closing bracket at the array's own level.
        skipSpace();
        const qsizetype start = at;
        int depth = 0;
        // Tracks the position just past the last non-space byte, so an element's slice leaves out
        // trailing whitespace.
        qsizetype end = -1;
        while (at < size) {
            const char c = text[at];
            if (c == '"') {
                at = afterString(text, at);
                if (at < 0)
                    return std::nullopt;
                end = at;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
            if (!isJsonSpace(c))
                end = at + 1;
            ++at;
        }
        // Rejects text that runs out before the array closes, an empty element as in "[,1]" or
        // "[1,]", and a brace closing at the array's own level.
        if (at >= size || end < 0 || text[at] == '}')
            return std::nullopt;
        ++outline.count;
        outline.last = text.sliced(start, end - start);
        // Stops only when a comma shows that more elements follow. cutAt is the end of this
        // element, before the comma and any space.
        if (text[at] == ',' && outline.count == stopAfter) {
            walk.cutAt = end;
            return walk;
        }
        if (text[at++] == ']')
            break;
    }
    skipSpace();
    if (at != size)
        return std::nullopt;
    return walk;
}

QByteArrayView withoutMark(QByteArrayView text)
{
    return text.startsWith("\xEF\xBB\xBF") ? text.sliced(3) : text;
}

} // namespace

std::optional<ArrayOutline> outlineArray(QByteArrayView text)
{
    const std::optional<ArrayWalk> walk = walkArray(withoutMark(text), 0);
    if (!walk)
        return std::nullopt;
    return walk->outline;
}

std::optional<QByteArray> firstElements(QByteArrayView text, qsizetype count)
{
    text = withoutMark(text);
    // For zero or fewer elements, only the opening bracket is checked, and an empty array is
    // returned.
    if (count <= 0) {
        const QByteArrayView start = text.trimmed();
        if (!start.startsWith('['))
            return std::nullopt;
        return QByteArray("[]");
    }
    const std::optional<ArrayWalk> walk = walkArray(text, count);
    if (!walk)
        return std::nullopt;
    // With no cut, the array held at most `count` elements and is returned whole. For "[1,2,3]"
    // and 2, the cut falls after "2", giving "[1,2" + "]".
    if (walk->cutAt < 0)
        return text.toByteArray();
    return text.first(walk->cutAt).toByteArray() + ']';
}

QJsonValue parse(const PHttpResponse &response)
{
    // A blank body gives Undefined with no Content-Type check.
    if (response.body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    const auto type = mediaType(response);
    // A missing or non-JSON media type throws with the type found (or none) and the URL.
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
    // Only objects and arrays are bodies. Other kinds throw, naming what was given, such as
    // "number".
    if (!value.isObject())
        throw PArgumentError(QStringLiteral("Only an object or an array is a JSON body"), QStringLiteral("value"),
                             kindName(value));
    const QJsonObject object = value.toObject();
    if (keyOrder.isEmpty())
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Listed keys come first, in the given order, skipping absent and repeated ones; the rest
    // follow in QJsonObject::keys() order.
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
        // Strips the braces of the one-member object: {"c":3} adds "c":3. For {b:1,a:2,c:3} with
        // order ["c","x","c"], this writes {"c":3,"a":2,"b":1}.
        text += member.mid(1, member.size() - 2);
    }
    text += '}';
    return text;
}

} // namespace PJsonBody
