#include "platform/backend/url_encoding.h"

#include <QStringList>

namespace PUrlEncoding {

QString encodeQueryComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(",()*:")));
}

QString queryString(const QueryItems &items)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const auto &[key, value] : items)
        parts.append(encodeQueryComponent(key) + QLatin1Char('=') + encodeQueryComponent(value));
    return parts.join(QLatin1Char('&'));
}

QUrl withQuery(const QUrl &base, const QueryItems &items)
{
    QUrl url = base;
    if (items.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(queryString(items), QUrl::StrictMode);
    return url;
}

QString encodePathSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QUrl appendPath(const QUrl &base, const QString &path)
{
    QStringList segments;
    for (const QString &segment : path.split(QLatin1Char('/')))
        segments.append(encodePathSegment(segment));
    QString basePath = base.path(QUrl::FullyEncoded);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    QUrl url = base;
    url.setPath(basePath + QLatin1Char('/') + segments.join(QLatin1Char('/')), QUrl::StrictMode);
    return url;
}

} // namespace PUrlEncoding
