/*
 * Splits a request target into a decoded path and decoded query pairs, and offers linear lookups
 * over headers and query items. Header lookups compare names byte for byte, so callers pass
 * lower-case names. Every lookup returns the first match, and a missing item gives an empty value.
 */
#include "server_request.h"

#include <QUrl>

QByteArray PServerRequest::header(const QByteArray& lowerCaseName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerCaseName)
            return value;
    }
    return {};
}

bool PServerRequest::hasHeader(const QByteArray& lowerCaseName) const
{
    for (const auto& item : headers) {
        if (item.first == lowerCaseName)
            return true;
    }
    return false;
}

QString PServerRequest::queryValue(const QString& name) const
{
    for (const auto& [key, value] : queryItems) {
        if (key == name)
            return value;
    }
    return {};
}

bool PServerRequest::hasQueryItem(const QString& name) const
{
    for (const auto& item : queryItems) {
        if (item.first == name)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> PServerRequest::parseQuery(const QByteArray& query)
{
    QList<QPair<QString, QString>> items;
    // Empty parts, such as those from "&&", are skipped. A part with no '=' gets an empty value.
    for (const QByteArray& part : query.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        QByteArray key = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // '+' becomes a space before percent-decoding, so a%2Bb=1+2 gives ("a+b", "1 2").
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

bool PServerRequest::setTarget(const QByteArray& requestTarget)
{
    // Any target not starting with '/' is refused and leaves every field unchanged.
    if (!requestTarget.startsWith('/'))
        return false;
    target = requestTarget;
    const qsizetype question = requestTarget.indexOf('?');
    const QByteArray rawPath = question < 0 ? requestTarget : requestTarget.left(question);
    rawQuery = question < 0 ? QByteArray() : requestTarget.mid(question + 1);
    // A fragment is cut off the query part.
    const qsizetype hash = rawQuery.indexOf('#');
    if (hash >= 0)
        rawQuery.truncate(hash);
    // The path is decoded only after the split, so an encoded %3F in the path stays part of the
    // path.
    path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    queryItems = parseQuery(rawQuery);
    return true;
}
