/*
 * Turns PFilterBuilder calls into a PRestRequest and sends it through PRestClient. Each builder
 * method changes a copy of the builder (query parameters, Prefer or Accept headers, or the row
 * bound) and returns it, so earlier builders stay usable. The result operations hand copies of the
 * client pointer and request to coroutines in the anonymous namespace, which send them and check
 * the body's shape. A wrong shape becomes PFormatException, and several rows where one was asked
 * become the same PGRST116 error the backend gives.
 */
#include "platform/backend/filter_builder.h"

#include "platform/backend/json_body.h"
#include "platform/backend/rest_client.h"
#include "platform/errors/exceptions.h"

#include <algorithm>
#include <limits>

namespace {

// Asks the backend for one JSON object instead of an array; single() and the write path of
// maybeSingle() put it in Accept.
const QByteArray objectMediaType = QByteArrayLiteral("application/vnd.pgrst.object+json");

// GET and HEAD count as reads and every other method as a write; list(), maybeSingle() and
// select() each branch on this.
bool isRead(const PRestRequest &request)
{
    return request.method == "GET" || request.method == "HEAD";
}

PFormatException unexpected(const PRestRequest &request, const QString &expected, const QJsonValue &got)
{
    return PFormatException(QStringLiteral("Expected %1 from %2, got %3")
                                .arg(expected, request.path, PJsonBody::kindName(got)));
}

// Mirrors the backend's 406 PGRST116 answer with the row count in details, e.g. 2 rows give
// "Results contain 2 rows, …", so callers meet one error whether the backend or this code found
// the extra row.
PPostgrestException severalRows(qsizetype count)
{
    return PPostgrestException(QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                               QStringLiteral("PGRST116"),
                               QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json requires 1 row")
                                   .arg(count),
                               QString(), 406);
}

// The result coroutines take everything by value: a builder may be gone before its task ends.
QCoro::Task<PRestResponse> sendRequest(std::shared_ptr<PRestClient> client, PRestRequest request)
{
    co_return co_await client->send(std::move(request));
}

// A write answered with no body (data undefined, as when no select() asked for rows back) yields
// an empty array, while a read with no body is a format error.
QCoro::Task<QJsonArray> listOf(std::shared_ptr<PRestClient> client, PRestRequest request)
{
    const PRestResponse response = co_await client->send(request);
    if (response.data.isUndefined() && !isRead(request))
        co_return QJsonArray();
    if (!response.data.isArray())
        throw unexpected(request, QStringLiteral("an array"), response.data);
    co_return response.data.toArray();
}

// The object media type is set on this coroutine's own copy, so the builder's request is left
// unchanged; any body that is not an object is a PFormatException.
QCoro::Task<QJsonObject> singleOf(std::shared_ptr<PRestClient> client, PRestRequest request)
{
    request.setHeader("Accept", objectMediaType);
    const PRestResponse response = co_await client->send(request);
    if (!response.data.isObject())
        throw unexpected(request, QStringLiteral("one object"), response.data);
    co_return response.data.toObject();
}

// Reduces a body to at most one row. Undefined, null or an empty array give nullopt, and an object
// or a one-element array of an object gives that object. Two or more elements throw severalRows,
// e.g. [{…},{…}] fails with "Results contain 2 rows".
std::optional<QJsonObject> atMostOne(const PRestRequest &request, const QJsonValue &data)
{
    if (data.isUndefined() || data.isNull())
        return std::nullopt;
    if (data.isObject())
        return data.toObject();
    if (!data.isArray())
        throw unexpected(request, QStringLiteral("at most one object"), data);
    const QJsonArray rows = data.toArray();
    if (rows.isEmpty())
        return std::nullopt;
    if (rows.size() > 1)
        throw severalRows(rows.size());
    if (!rows.first().isObject())
        throw unexpected(request, QStringLiteral("a row object"), rows.first());
    return rows.first().toObject();
}

QCoro::Task<std::optional<QJsonObject>> maybeSingleOf(std::shared_ptr<PRestClient> client, PRestRequest request)
{
    // Reads stay array requests checked by atMostOne; a row bound on this copy is raised to at
    // least 2, e.g. keepAtMost(1) becomes 2 while 5 stays 5, and no bound stays unset.
    if (isRead(request)) {
        // A second row is kept to be seen: more than one fails here.
        if (request.rowsWanted)
            request.rowsWanted = std::max<qint64>(*request.rowsWanted, 2);
        const PRestResponse response = co_await client->send(request);
        if (!response.data.isArray())
            throw unexpected(request, QStringLiteral("an array"), response.data);
        co_return atMostOne(request, response.data);
    }
    // A write asks for one object, so the backend rolls back when several rows would change.
    request.setHeader("Accept", objectMediaType);
    bool noRow = false;
    PRestResponse response;
    try {
        response = co_await client->send(request);
    } catch (const PPostgrestException &error) {
        // A 406 PGRST116 whose details mention " 0 rows" means the write matched nothing and
        // becomes nullopt; any other backend error, the several-rows case included, is rethrown.
        noRow = error.statusCode() == 406 && error.code() == QLatin1String("PGRST116")
                && error.details().contains(QLatin1String(" 0 rows"));
        if (!noRow)
            throw;
    }
    if (noRow)
        co_return std::nullopt;
    // A successful write answer still goes through atMostOne, so a null body also gives nullopt.
    co_return atMostOne(request, response.data);
}

QCoro::Task<QJsonValue> valueOf(std::shared_ptr<PRestClient> client, PRestRequest request)
{
    const PRestResponse response = co_await client->send(std::move(request));
    co_return response.data;
}

QCoro::Task<qint64> countOf(std::shared_ptr<PRestClient> client, PRestRequest request)
{
    const PRestResponse response = co_await client->send(request);
    // With no total in the answer the call fails with PFormatException instead of returning 0.
    if (!response.count)
        throw PFormatException(QStringLiteral("The answer for %1 carries no total count").arg(request.path));
    co_return *response.count;
}

QCoro::Task<void> executeOf(std::shared_ptr<PRestClient> client, PRestRequest request)
{
    co_await client->send(std::move(request));
}

} // namespace

PFilterBuilder::PFilterBuilder(std::shared_ptr<PRestClient> client, PRestRequest request)
    : m_client(std::move(client))
    , m_request(std::move(request))
{
}

// Appends column=op.value as one more query parameter, so repeated filters on one column all
// apply, e.g. like("name", "a*") adds name=like.a*; only an empty column name is refused here.
PFilterBuilder PFilterBuilder::withFilter(const QString &column, const QString &op, const QString &value) const
{
    if (column.isEmpty())
        throw PArgumentError(QStringLiteral("A column name is required"), QStringLiteral("column"));
    PFilterBuilder next = *this;
    next.m_request.appendParam(column, op + QLatin1Char('.') + value);
    return next;
}

PFilterBuilder PFilterBuilder::eq(const QString &column, const QVariant &value) const
{
    return withFilter(column, QStringLiteral("eq"), PRestRequest::formatValue(value));
}

PFilterBuilder PFilterBuilder::neq(const QString &column, const QVariant &value) const
{
    return withFilter(column, QStringLiteral("neq"), PRestRequest::formatValue(value));
}

PFilterBuilder PFilterBuilder::gt(const QString &column, const QVariant &value) const
{
    return withFilter(column, QStringLiteral("gt"), PRestRequest::formatValue(value));
}

PFilterBuilder PFilterBuilder::gte(const QString &column, const QVariant &value) const
{
    return withFilter(column, QStringLiteral("gte"), PRestRequest::formatValue(value));
}

PFilterBuilder PFilterBuilder::lt(const QString &column, const QVariant &value) const
{
    return withFilter(column, QStringLiteral("lt"), PRestRequest::formatValue(value));
}

PFilterBuilder PFilterBuilder::lte(const QString &column, const QVariant &value) const
{
    return withFilter(column, QStringLiteral("lte"), PRestRequest::formatValue(value));
}

PFilterBuilder PFilterBuilder::like(const QString &column, const QString &pattern) const
{
    return withFilter(column, QStringLiteral("like"), pattern);
}

PFilterBuilder PFilterBuilder::ilike(const QString &column, const QString &pattern) const
{
    return withFilter(column, QStringLiteral("ilike"), pattern);
}

// Each value is formatted as a list item and the items are joined inside parentheses; an empty
// list gives in.().
PFilterBuilder PFilterBuilder::in(const QString &column, const QVariantList &values) const
{
    QStringList items;
    items.reserve(values.size());
    for (const QVariant &value : values)
        items.append(PRestRequest::formatListItem(value));
    return withFilter(column, QStringLiteral("in"), QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')'));
}

PFilterBuilder PFilterBuilder::in(const QString &column, const QStringList &values) const
{
    QVariantList list;
    list.reserve(values.size());
    for (const QString &value : values)
        list.append(value);
    return in(column, list);
}

// Only an invalid or null variant and a real bool are accepted; the string "true" is a QString,
// not a Bool, and is rejected.
PFilterBuilder PFilterBuilder::is(const QString &column, const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return withFilter(column, QStringLiteral("is"), QStringLiteral("null"));
    if (value.typeId() == QMetaType::Bool)
        return withFilter(column, QStringLiteral("is"), value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    throw PArgumentError(QStringLiteral("is() takes null, true or false"), QStringLiteral("value"), value.toString());
}

// The conditions are placed between parentheses as given; only emptiness is checked here.
PFilterBuilder PFilterBuilder::anyOf(const QString &conditions) const
{
    if (conditions.isEmpty())
        throw PArgumentError(QStringLiteral("At least one condition is required"), QStringLiteral("conditions"));
    PFilterBuilder next = *this;
    next.m_request.appendParam(QStringLiteral("or"), QLatin1Char('(') + conditions + QLatin1Char(')'));
    return next;
}

// Order terms accumulate in one order parameter: order("a") then order("b", {true, true}) gives
// order=a.desc.nullslast,b.asc.nullsfirst.
PFilterBuilder PFilterBuilder::order(const QString &column, const Order &order) const
{
    if (column.isEmpty())
        throw PArgumentError(QStringLiteral("A column name is required"), QStringLiteral("column"));
    const QString term = column + (order.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"))
                         + (order.nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast"));
    PFilterBuilder next = *this;
    const auto existing = next.m_request.param(QStringLiteral("order"));
    next.m_request.setParam(QStringLiteral("order"), existing ? *existing + QLatin1Char(',') + term : term);
    return next;
}

// Sets both the limit parameter sent to the backend and rowsWanted; limit(0) is allowed.
PFilterBuilder PFilterBuilder::limit(qint64 count) const
{
    if (count < 0)
        throw PArgumentError(QStringLiteral("The limit must not be negative"), QStringLiteral("count"),
                             QString::number(count));
    PFilterBuilder next = *this;
    next.m_request.setParam(QStringLiteral("limit"), QString::number(count));
    next.m_request.rowsWanted = count;
    return next;
}

PFilterBuilder PFilterBuilder::readsOnly() const
{
    PFilterBuilder next = *this;
    next.m_request.readsOnly = true;
    return next;
}

// Unlike limit(), only rowsWanted changes and the query string stays as it was.
PFilterBuilder PFilterBuilder::keepAtMost(qint64 count) const
{
    if (count < 0)
        throw PArgumentError(QStringLiteral("The row count must not be negative"), QStringLiteral("count"),
                             QString::number(count));
    PFilterBuilder next = *this;
    next.m_request.rowsWanted = count;
    return next;
}

PFilterBuilder PFilterBuilder::offset(qint64 count) const
{
    if (count < 0)
        throw PArgumentError(QStringLiteral("The offset must not be negative"), QStringLiteral("count"),
                             QString::number(count));
    PFilterBuilder next = *this;
    next.m_request.setParam(QStringLiteral("offset"), QString::number(count));
    return next;
}

// range(10, 19) gives offset=10 and limit=10; the size check keeps to - from + 1 within qint64
// before limit() sees it.
PFilterBuilder PFilterBuilder::range(qint64 from, qint64 to) const
{
    if (from < 0 || to < from)
        throw PArgumentError(QStringLiteral("The range must satisfy 0 <= from <= to"), QStringLiteral("range"),
                             QStringLiteral("%1-%2").arg(from).arg(to));
    if (to - from >= std::numeric_limits<qint64>::max() - 1)
        throw PArgumentError(QStringLiteral("The range is too large"), QStringLiteral("range"));
    return offset(from).limit(to - from + 1);
}

// On a write the return= preference is set to return=representation so the affected rows come
// back; on a read only the select parameter changes.
PFilterBuilder PFilterBuilder::select(const QString &columns) const
{
    PFilterBuilder next = *this;
    next.m_request.setParam(QStringLiteral("select"), PRestRequest::cleanColumns(columns));
    if (!isRead(next.m_request))
        next.m_request.setPrefer(QStringLiteral("return="), QStringLiteral("return=representation"));
    return next;
}

// The total lands in PRestResponse::count, which list(), single() and the others drop; read it
// through send().
PFilterBuilder PFilterBuilder::exactCount() const
{
    PFilterBuilder next = *this;
    next.m_request.setPrefer(QStringLiteral("count="), QStringLiteral("count=exact"));
    return next;
}

// Each result operation passes copies of m_client and m_request, so the builder may be destroyed
// while the task runs.
QCoro::Task<QJsonArray> PFilterBuilder::list() const
{
    return listOf(m_client, m_request);
}

QCoro::Task<QJsonObject> PFilterBuilder::single() const
{
    return singleOf(m_client, m_request);
}

QCoro::Task<std::optional<QJsonObject>> PFilterBuilder::maybeSingle() const
{
    return maybeSingleOf(m_client, m_request);
}

QCoro::Task<QJsonValue> PFilterBuilder::value() const
{
    return valueOf(m_client, m_request);
}

// Only GETs can be counted: the copy becomes a HEAD with count=exact, so no rows are transferred.
// A write builder throws PStateError right away, before any task exists.
QCoro::Task<qint64> PFilterBuilder::count() const
{
    PRestRequest request = m_request;
    if (request.method != "GET")
        throw PStateError(QStringLiteral("count() works on reads only"));
    request.method = "HEAD";
    request.setPrefer(QStringLiteral("count="), QStringLiteral("count=exact"));
    return countOf(m_client, std::move(request));
}

QCoro::Task<void> PFilterBuilder::execute() const
{
    return executeOf(m_client, m_request);
}

QCoro::Task<PRestResponse> PFilterBuilder::send() const
{
    return sendRequest(m_client, m_request);
}

QCoro::Task<PRestRawResponse> PFilterBuilder::sendRaw() const
{
    return m_client->sendRaw(m_request);
}
