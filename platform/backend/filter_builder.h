#pragma once

#include "platform/backend/rest_request.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class PRestClient;

// Filters, order, paging and the result form of one REST request. Each call returns a new builder;
// nothing is sent until one of the result operations (list, single, maybeSingle, value, count,
// execute) is called. Values are always percent-encoded into the query: nothing a value holds can
// change the query.
class PFilterBuilder
{
public:
    PFilterBuilder(std::shared_ptr<PRestClient> client, PRestRequest request);

    // ---- filters (ANDed, in call order) ----
    [[nodiscard]] PFilterBuilder eq(const QString &column, const QVariant &value) const;
    [[nodiscard]] PFilterBuilder neq(const QString &column, const QVariant &value) const;
    [[nodiscard]] PFilterBuilder gt(const QString &column, const QVariant &value) const;
    [[nodiscard]] PFilterBuilder gte(const QString &column, const QVariant &value) const;
    [[nodiscard]] PFilterBuilder lt(const QString &column, const QVariant &value) const;
    [[nodiscard]] PFilterBuilder lte(const QString &column, const QVariant &value) const;
    [[nodiscard]] PFilterBuilder like(const QString &column, const QString &pattern) const;
    [[nodiscard]] PFilterBuilder ilike(const QString &column, const QString &pattern) const;
    // in.(a,b,"c,d")
    [[nodiscard]] PFilterBuilder in(const QString &column, const QVariantList &values) const;
    [[nodiscard]] PFilterBuilder in(const QString &column, const QStringList &values) const;
    // is.null / is.true / is.false; any other value is an argument error.
    [[nodiscard]] PFilterBuilder is(const QString &column, const QVariant &value) const;
    // or=(<conditions>): at least one of the comma-separated conditions holds, each written as the
    // protocol's "column.op.value" or a nested "and(…)"/"or(…)" group; the caller quotes values
    // that hold , ( ) with "…".
    [[nodiscard]] PFilterBuilder anyOf(const QString &conditions) const;

    // ---- shaping ----
    struct Order
    {
        bool ascending = false; // as the original client: descending unless asked otherwise
        bool nullsFirst = false;
    };
    // Appends "<column>.<asc|desc>.<nullsfirst|nullslast>" to the order list.
    [[nodiscard]] PFilterBuilder order(const QString &column, const Order &order) const;
    [[nodiscard]] PFilterBuilder order(const QString &column) const { return order(column, Order{}); }
    // Also the most rows kept of the answer (see keepAtMost).
    [[nodiscard]] PFilterBuilder limit(qint64 count) const;
    // Keeps at most `count` rows of the answer and bounds its size to match (PRestRequest::rowsWanted);
    // sends nothing. For a function whose limit travels in its arguments.
    [[nodiscard]] PFilterBuilder keepAtMost(qint64 count) const;
    // Marks a function call that changes nothing (PRestRequest::readsOnly); sends nothing.
    [[nodiscard]] PFilterBuilder readsOnly() const;
    [[nodiscard]] PFilterBuilder offset(qint64 count) const;
    // Rows from..to inclusive: offset=from&limit=to-from+1.
    [[nodiscard]] PFilterBuilder range(qint64 from, qint64 to) const;
    // After insert/update/upsert/delete: return the affected rows with these columns.
    [[nodiscard]] PFilterBuilder select(const QString &columns = QStringLiteral("*")) const;
    // Adds Prefer: count=exact; the total is in PRestResponse::count (see send()).
    [[nodiscard]] PFilterBuilder exactCount() const;

    // ---- results ----
    // A JSON array (of rows); anything else is a PFormatException. A write without a select()
    // gives an empty array.
    QCoro::Task<QJsonArray> list() const;
    // Exactly one row, asked with Accept: application/vnd.pgrst.object+json; zero or several rows
    // fail with the backend's PGRST116 (406).
    QCoro::Task<QJsonObject> single() const;
    // At most one row: reads are plain GETs checked here (several rows fail with PGRST116); writes
    // ask for one object and a 406 for zero rows gives nullopt.
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;
    // The body as it is (an RPC's scalar result); undefined when there was none.
    QCoro::Task<QJsonValue> value() const;
    // The exact number of matching rows (HEAD with Prefer: count=exact).
    QCoro::Task<qint64> count() const;
    // Sends the request; only the status is checked.
    QCoro::Task<void> execute() const;
    // Sends the request as built.
    QCoro::Task<PRestResponse> send() const;
    // Sends the request as built and leaves the body unparsed (for large pages parsed elsewhere);
    // the status is checked as by send().
    QCoro::Task<PRestRawResponse> sendRaw() const;

    const PRestRequest &request() const { return m_request; }
    // The encoded query string as it will be sent.
    QString queryString() const { return m_request.queryString(); }

private:
    PFilterBuilder withFilter(const QString &column, const QString &op, const QString &value) const;

    std::shared_ptr<PRestClient> m_client;
    PRestRequest m_request;
};
