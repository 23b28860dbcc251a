/*
 * Starts each REST operation on one table. Every method builds a PRestRequest whose path is the
 * table, adds that operation's query parameters, Prefer entries and body, and hands it with the
 * shared client to a PFilterBuilder. Insert and upsert check the rows before anything is built.
 * Writes set return=minimal through setPrefer, which matches entries by prefix, so a later
 * setPrefer with "return=" replaces that entry instead of adding a second one.
 */
#include "platform/backend/query_builder.h"

#include "platform/backend/rest_client.h"
#include "platform/errors/exceptions.h"

#include <QJsonArray>
#include <QJsonObject>

PQueryBuilder::PQueryBuilder(std::shared_ptr<PRestClient> client, QString table)
    : m_client(std::move(client))
    , m_table(std::move(table))
{
    // No builder is ever left holding a request without a table path.
    if (m_table.isEmpty())
        throw PArgumentError(QStringLiteral("A table name is required"), QStringLiteral("table"));
}

PRestRequest PQueryBuilder::baseRequest(const QByteArray &method) const
{
    PRestRequest request;
    request.method = method;
    request.path = m_table;
    return request;
}

PFilterBuilder PQueryBuilder::select(const QString &columns) const
{
    PRestRequest request = baseRequest("GET");
    request.setParam(QStringLiteral("select"), PRestRequest::cleanColumns(columns));
    return PFilterBuilder(m_client, std::move(request));
}

namespace {
// Accepts one object, or an array whose elements are all objects; an empty array passes. A scalar
// or null fails with the argument name "values".
void checkRows(const QJsonValue &values)
{
    if (values.isObject())
        return;
    if (values.isArray()) {
        for (const QJsonValue &row : values.toArray()) {
            if (!row.isObject())
                throw PArgumentError(QStringLiteral("Every row must be a JSON object"), QStringLiteral("values"));
        }
        return;
    }
    throw PArgumentError(QStringLiteral("Rows must be a JSON object or an array of objects"), QStringLiteral("values"));
}

// The keys of all rows, in the order they first appear.
QString columnsOf(const QJsonArray &rows)
{
    QStringList columns;
    // QJsonObject returns each row's keys sorted, so rows {"b":1,"a":2} and {"c":3,"a":4} give
    // "a,b,c".
    for (const QJsonValue &row : rows) {
        for (const QString &key : row.toObject().keys()) {
            if (!columns.contains(key))
                columns.append(key);
        }
    }
    return columns.join(QLatin1Char(','));
}
} // namespace

PFilterBuilder PQueryBuilder::insert(const QJsonValue &values) const
{
    checkRows(values);
    PRestRequest request = baseRequest("POST");
    // Only a non-empty array gets a columns list, built from the union of its rows' keys; a single
    // object is sent without one.
    if (values.isArray() && !values.toArray().isEmpty())
        request.setParam(QStringLiteral("columns"), columnsOf(values.toArray()));
    request.setPrefer(QStringLiteral("return="), QStringLiteral("return=minimal"));
    request.body = values;
    return PFilterBuilder(m_client, std::move(request));
}

PFilterBuilder PQueryBuilder::upsert(const QJsonValue &values, const UpsertOptions &options) const
{
    checkRows(values);
    PRestRequest request = baseRequest("POST");
    // Cleaned like a select list, so "user_id, team_id" becomes "user_id,team_id".
    if (!options.onConflict.isEmpty())
        request.setParam(QStringLiteral("on_conflict"), PRestRequest::cleanColumns(options.onConflict));
    if (values.isArray() && !values.toArray().isEmpty())
        request.setParam(QStringLiteral("columns"), columnsOf(values.toArray()));
    // Without ignoreDuplicates, conflicting rows are merged.
    request.setPrefer(QStringLiteral("resolution="), options.ignoreDuplicates
                                                         ? QStringLiteral("resolution=ignore-duplicates")
                                                         : QStringLiteral("resolution=merge-duplicates"));
    request.setPrefer(QStringLiteral("return="), QStringLiteral("return=minimal"));
    request.body = values;
    return PFilterBuilder(m_client, std::move(request));
}

PFilterBuilder PQueryBuilder::update(const QJsonObject &values) const
{
    PRestRequest request = baseRequest("PATCH");
    request.setPrefer(QStringLiteral("return="), QStringLiteral("return=minimal"));
    // A single object, so there are no rows to check.
    request.body = QJsonValue(values);
    return PFilterBuilder(m_client, std::move(request));
}

PFilterBuilder PQueryBuilder::remove() const
{
    // Sends no body; the rows come from the filters added later.
    PRestRequest request = baseRequest("DELETE");
    request.setPrefer(QStringLiteral("return="), QStringLiteral("return=minimal"));
    return PFilterBuilder(m_client, std::move(request));
}
