#pragma once

#include "platform/backend/http_transport.h"

#include <QByteArrayView>
#include <QJsonValue>
#include <QStringList>

#include <optional>

// Reading JSON answers of the backend. A body of another content type fails with
// PHttpContentTypeException, a body that is not JSON with PFormatException.
namespace PJsonBody {

// application/json, or any "+json" media type (application/vnd.pgrst.object+json); parameters ignored.
bool isJsonContentType(const QByteArray &contentType);
// The normalised media type ("application/json"), or nullopt when the response has none.
std::optional<QString> mediaType(const PHttpResponse &response);
// The body as JSON; an empty body gives an undefined value. Scalars (a bare number, text, true) are
// accepted: remote functions may return them.
QJsonValue parse(const PHttpResponse &response);
// Parses text as JSON (object, array or scalar); nullopt when it is not JSON. A UTF-8 byte-order
// mark before the JSON is skipped.
std::optional<QJsonValue> tryParse(const QByteArray &text);
// The text without a leading UTF-8 byte-order mark (some servers write one before JSON).
QByteArray withoutByteOrderMark(const QByteArray &text);
// "array", "object", "string", "number", "boolean", "null" or "nothing".
QString kindName(const QJsonValue &value);
// Compact JSON text of an object or array. The members of an object named in keyOrder come first, in
// that order (QJsonObject keeps its keys sorted), the others after them in their sorted order.
QByteArray compact(const QJsonValue &value, const QStringList &keyOrder = {});

// The outline of a JSON array text: how many elements it holds and the text of the last one (empty
// when there is none).
struct ArrayOutline
{
    qsizetype count = 0;
    QByteArrayView last;
};
// Walks the top level of a JSON array text only (strings are skipped with their escapes, nothing
// inside the elements is parsed), far faster than parsing it. nullopt when the text is not one array
// with balanced brackets; for any text QJsonDocument reads as an array, count and last agree with it.
std::optional<ArrayOutline> outlineArray(QByteArrayView text);
// The text of an array of the first `count` elements of the JSON array text (the text itself, without
// a byte-order mark, when it holds no more): what comes after them is not looked at, so a longer answer
// costs no parsing. nullopt when the text is not an array (as far as it is read).
std::optional<QByteArray> firstElements(QByteArrayView text, qsizetype count);

} // namespace PJsonBody
