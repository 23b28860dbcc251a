#pragma once

#include "platform/backend/url_encoding.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// One REST request of the query builder before it is sent: method, path under /rest/v1, the query
// items in order (decoded; encoded only when the URL is built), headers, Prefer values and body.
struct PRestRequest
{
    QByteArray method = "GET";
    QString path; // "restaurant_tables" or "rpc/<function>"
    PUrlEncoding::QueryItems query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QStringList prefer; // joined with "," into the Prefer header
    std::optional<QJsonValue> body;
    // The most rows the caller keeps of the answer: the limit it asked for. Rows after them are
    // dropped unparsed, and the answer may be at most responseCapFor(rowsWanted) bytes (never more
    // than the transport allows). Not sent.
    std::optional<qint64> rowsWanted;
    // A call of a function that only reads: sent once more, as a GET is, when the kept connection it went
    // over closed before any byte of the answer. Any other POST is never sent twice. Not sent.
    bool readsOnly = false;

    // The size an answer of `rows` rows may have: a fixed allowance and a generous one per row (a row
    // may carry a long comment and its analysis), never above the transport's default cap.
    static qint64 responseCapFor(qint64 rows);
    static constexpr qint64 answerAllowanceBytes = 1024 * 1024;
    static constexpr qint64 rowAllowanceBytes = 2 * 1024 * 1024;

    // Replaces the first item with this key in place (dropping later ones) or appends it.
    void setParam(const QString &key, const QString &value);
    void appendParam(const QString &key, const QString &value);
    void removeParam(const QString &key);
    std::optional<QString> param(const QString &key) const;

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent

    // Replaces the Prefer value that starts with `prefix` ("return=", "count=") or appends it.
    void setPrefer(const QString &prefix, const QString &value);

    // The encoded query string ("select=*&restaurant_id=eq.…"), exactly as sent.
    QString queryString() const;

    // The text of a filter value: text as it is, true/false, integers without a fraction,
    // other numbers in their shortest form, null as "null". Lists and maps are refused.
    static QString formatValue(const QVariant &value);
    // One element of an in.(…) list: quoted with "…" (and \ " escaped) when it holds , ( ) " \ or
    // white space, or is empty.
    static QString formatListItem(const QVariant &value);
    // A column list with unquoted white space removed.
    static QString cleanColumns(const QString &columns);
};

// A REST answer after the status check: the body as JSON (undefined when there was none) and the
// total from Content-Range when an exact count was asked for.
struct PRestResponse
{
    int statusCode = 0;
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
    std::optional<qint64> count;
};

// A REST answer after the status check with its body left as bytes.
struct PRestRawResponse
{
    int statusCode = 0;
    QByteArray body;
    std::optional<qint64> count;
};
