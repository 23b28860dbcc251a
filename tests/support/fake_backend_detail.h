#pragma once

// The parts of PFakeBackend its source files share: the tables it serves, the query string of a
// REST request, and the answers and failures written as the backend writes them.

#include "devserver/rest_query.h"
#include "tests/support/fake_backend.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <optional>

namespace PFakeBackendDetail {

enum class ColumnType { text, uuid, timestamp, date, integer, numeric, boolean, json, textArray };

struct Column
{
    QString name;
    ColumnType type = ColumnType::text;
};

// The query string of a REST request, read by the local backend's own parser. Parsing throws
// PFakeBackend::Failure with the gateway's answer (PGRST100) for a query it cannot read.
struct Query : PRestQuery
{
    static Query parse(const QUrlQuery &query);
    bool hasFilters() const { return !filters.isEmpty(); }
};

} // namespace PFakeBackendDetail

// Who may do what with a table's rows, its columns and its constraints.
struct PFakeBackend::TableSpec
{
    enum class Access {
        owner,      // owner_id is the caller
        restaurant, // restaurant_id names one of the caller's restaurants
        user,       // user_id is the caller
        everyone,   // readable by anyone, written by nobody
    };

    QString name;
    Access access = Access::restaurant;
    bool clientWrites = true;  // signed-in owners may insert and update (within their policy)
    bool clientDeletes = true; // … and delete
    QString key = QStringLiteral("id");
    QList<PFakeBackendDetail::Column> columns;
    QStringList notNull; // beside the key: columns without a default that must be given
    // Unique constraints beside the key: name → columns (a partial one names its condition column).
    struct Unique
    {
        QString name;
        QStringList columns;
        QString onlyWhereTrue; // a partial index "where <column>"
    };
    QList<Unique> unique;
    // Check constraints on text length: column → (constraint name, most characters).
    QHash<QString, QPair<QString, int>> maxLength;
    bool touchesUpdatedAt = false;
    // The columns of an index kept in descending order (the feed's: newest first, then by id): a read
    // ordered by its first column descending gets ties in the order of the others.
    QStringList descendingIndex;

    const PFakeBackendDetail::Column *column(const QString &name) const;
    static const TableSpec *find(const QString &name);
    static const QList<TableSpec> &all();
};

namespace PFakeBackendDetail {

PScriptedReply jsonReply(int status, const QJsonValue &value, PHeaderList headers = {});
PScriptedReply emptyReply(int status);
// The Content-Range of rows first … first + count - 1 of total (none: not counted).
QByteArray contentRange(qint64 first, qint64 count, std::optional<qint64> total);
// The failure the database gives (its SQLSTATE as code), with the gateway's status for it.
PFakeBackend::Failure databaseFailure(const QString &code, const QString &message, bool signedIn,
                                      const QJsonValue &details = QJsonValue());
PFakeBackend::Failure gatewayFailure(int status, const QString &code, const QString &message,
                                     const QJsonValue &details = QJsonValue());
PScriptedReply failureReply(const PFakeBackend::Failure &failure);

// Three-valued truth of a condition for a row (nullopt: unknown, as SQL compares with null).
std::optional<bool> evaluate(const PRestQuery::Condition &condition, const QJsonObject &row, const PFakeBackend::TableSpec &table);
// The rows that pass every filter, then ordered and paged by the query.
QList<QJsonObject> shaped(QList<QJsonObject> rows, const Query &query, const PFakeBackend::TableSpec &table,
                          std::optional<qint64> maxRows);
// The selected columns of a row.
QJsonObject projected(const QJsonObject &row, const Query &query, const PFakeBackend::TableSpec &table);
// Orders a and b by a column of a table as the database does (nulls not handled).
int compareCells(PFakeBackendDetail::ColumnType type, const QJsonValue &a, const QJsonValue &b);

// The issue signal of a feedback row for a category: the guest marked it negative, or the analysis
// mentions it with a negative or mixed verdict.
bool hasIssueSignal(const QJsonObject &feedback, const QString &category);
// Any signal for the category: a tag, a negative tag or a mention in the analysis.
bool hasCategorySignal(const QJsonObject &feedback, const QString &category);
const QStringList &categories();
// "Food", "Drinks", … (the category itself when unknown).
QString categoryLabel(const QString &category);
// Newest first: created_at, then id, both descending.
bool newerFirst(const QJsonObject &a, const QJsonObject &b);
std::optional<PUtcTimestamp> createdAt(const QJsonObject &row);

} // namespace PFakeBackendDetail
