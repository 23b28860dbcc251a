#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// One HTTP request as the services see it. Header names are lower-case; the path is percent-decoded;
// query items are split at "&" and "=", percent-decoded, with "+" read as a blank.
class PServerRequest
{
public:
    QByteArray method;
    QByteArray target;
    QString path;
    QByteArray rawQuery;
    QList<QPair<QString, QString>> queryItems;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peerAddress;

    QByteArray header(const QByteArray& lowerCaseName) const;
    bool hasHeader(const QByteArray& lowerCaseName) const;
    QString queryValue(const QString& name) const;
    bool hasQueryItem(const QString& name) const;

    // Splits target into path and query; false when the target is not an origin-form path.
    bool setTarget(const QByteArray& requestTarget);
    static QList<QPair<QString, QString>> parseQuery(const QByteArray& query);
};
