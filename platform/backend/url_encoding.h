#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Percent-encoding for the backend's URLs. Query components keep only the unreserved characters and
// , ( ) * : readable (they carry the REST filter syntax); everything else, + & = # % " and white space
// included, is percent-encoded, so no value can change the structure of a query.
namespace PUrlEncoding {

using QueryItems = QList<QPair<QString, QString>>;

QString encodeQueryComponent(const QString &text);
// "k1=v1&k2=v2" with every key and value encoded.
QString queryString(const QueryItems &items);
// base with the given query (replacing any query base had); the encoding is kept exactly.
QUrl withQuery(const QUrl &base, const QueryItems &items);
// One path segment: everything but the unreserved characters is percent-encoded.
QString encodePathSegment(const QString &segment);
// base + "/" + the encoded segments of path ("/" separates segments and is kept).
QUrl appendPath(const QUrl &base, const QString &path);

} // namespace PUrlEncoding
