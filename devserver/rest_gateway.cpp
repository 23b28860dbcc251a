/*
 * Turns REST requests under /rest/v1 into parameterised SQL and answers them in the REST gateway's
 * JSON shape. handle authenticates the caller, gathers the Prefer and Accept preferences into a
 * Context, then routes by path and method to read, insert, update, remove or callFunction. Each of
 * these builds its SQL text with a PRestSqlBuilder, which also collects the bound values, and
 * hands a lambda to runInTransaction. runInTransaction sets the role and request settings, runs
 * the lambda and commits. Most queries come back as one row holding a JSON array and a count
 * (aggregate, fetchRows), which rowsAnswer, writeAnswer and contentRange shape into the body and
 * Content-Range header.
 */
#include "rest_gateway.h"

#include "database.h"
#include "pg_error.h"
#include "rest_error.h"
#include "rest_query.h"
#include "rest_sql_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace {

// Matched as a case-insensitive substring of Accept, so "application/vnd.pgrst.object+json;q=1"
// also asks for a single object.
const QString objectMediaType = QStringLiteral("application/vnd.pgrst.object+json");
// On GET calls to functions, query items with these names always stay query options for
// PRestQuery, even when a function has an argument of the same name.
const QStringList reservedKeys = {QStringLiteral("select"),  QStringLiteral("order"),   QStringLiteral("limit"),
                                  QStringLiteral("offset"),  QStringLiteral("on_conflict"), QStringLiteral("columns"),
                                  QStringLiteral("or"),      QStringLiteral("and"),     QStringLiteral("not.or"),
                                  QStringLiteral("not.and"), QStringLiteral("apikey")};

// One row read back from an aggregate query: the rows as JSON text, how many there are, and, for
// inserts, how many were new.
struct Rows
{
    // Kept as the database's text and passed to the response without being parsed again.
    QByteArray array;
    qint64 count = 0;
    // Read only when the result has a third column; it stays 0 for reads, updates and deletes.
    qint64 inserted = 0;

    // The only row of a one-row array, as json_agg writes it ("[" row "]").
    QByteArray first() const { return count == 1 ? array.mid(1, array.size() - 2) : QByteArray(); }
};

// The rows of `from` as one JSON array (built once) and their count, plus an optional extra column.
QString aggregate(const QString& selectList, const QString& from, const QString& extraColumn = {})
{
    // coalesce is needed because json_agg over no rows gives NULL; count(*) still gives 0, so the
    // query always yields exactly one row, e.g. "[]" and 0. The optional extra column becomes the
    // third column, which fetchRows reads as Rows::inserted.
    return QStringLiteral("SELECT coalesce(pgrst_a.body, '[]'::json)::text, pgrst_a.total")
        + (extraColumn.isEmpty() ? QString() : QStringLiteral(", ") + extraColumn)
        + QStringLiteral(" FROM (SELECT json_agg(pgrst_r) AS body, count(*) AS total FROM (SELECT ") + selectList
        + QStringLiteral(" FROM ") + from + QStringLiteral(") pgrst_r) pgrst_a");
}

Rows fetchRows(PPgConnection& connection, const QString& sql, const QList<QVariant>& parameters)
{
    // Relies on the single row that aggregate guarantees: column 0 is the array text, column 1 the
    // count, column 2 only when an extra column was asked for.
    const PPgResult result = connection.exec(sql.toUtf8(), parameters);
    Rows rows;
    rows.array = result.bytes(0, 0);
    rows.count = result.bytes(0, 1).toLongLong();
    if (result.columnCount() > 2)
        rows.inserted = result.bytes(0, 2).toLongLong();
    return rows;
}

// A number of the Range header; numbers that do not fit are refused rather than wrapped.
qint64 rangeNumber(const QString& digits)
{
    // toLongLong sets ok to false on overflow, so "99999999999999999999" is refused. The maximum
    // is refused as well because read computes last - first + 1; with first 0 and last at the
    // maximum, that sum would overflow.
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok || value == std::numeric_limits<qint64>::max())
        throw PRestError::badQuery(QStringLiteral("\"failed to parse Range header\""),
                                   QStringLiteral("range numbers must be below 9223372036854775807"));
    return value;
}

void requireSingle(qint64 count)
{
    // Zero rows fail just like two; the details name the count, e.g. "The result contains 0 rows".
    if (count != 1)
        throw PRestError(406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                         QStringLiteral("The result contains %1 rows").arg(count));
}

// PATCH and DELETE must name the rows they change, as the hosted service's safe-update rule demands.
PRestError missingWhereClause(const QString& statement)
{
    // Thrown before any SQL is built or run, so nothing is changed.
    return PRestError(400, QStringLiteral("21000"), QStringLiteral("%1 requires a WHERE clause").arg(statement));
}

PServerResponse rowsAnswer(int status, const Rows& rows, bool wantsObject)
{
    // For an object answer the body is the array with its brackets cut off, and the Content-Type
    // set by json is replaced by the object media type.
    if (wantsObject) {
        requireSingle(rows.count);
        PServerResponse response = PServerResponse::json(status, rows.first());
        response.setHeader("Content-Type", "application/vnd.pgrst.object+json; charset=utf-8");
        return response;
    }
    return PServerResponse::json(status, rows.array);
}

// The answer to a write: the written rows when the client asked for them (with rowsStatus), else an empty
// answer (with emptyStatus). Content-Range tells how many rows were written when the client asked for the
// count ("*/N"), else "*/*".
PServerResponse writeAnswer(const Rows& rows, bool representation, bool wantsObject, bool exactCount, int emptyStatus,
                            int rowsStatus)
{
    PServerResponse response;
    if (!representation) {
        // Even when no rows are returned, an object Accept still demands exactly one written row.
        // The throw happens inside runInTransaction's work, so the write is rolled back, e.g. a
        // PATCH that touched two rows changes nothing and answers 406.
        if (wantsObject)
            requireSingle(rows.count);
        response = PServerResponse::empty(emptyStatus);
    } else {
        response = rowsAnswer(rowsStatus, rows, wantsObject);
    }
    response.setHeader("Content-Range", "*/" + (exactCount ? QByteArray::number(rows.count) : QByteArray("*")));
    return response;
}

// Content-Range of rows first … first + count - 1 of total (null: not counted).
QByteArray contentRange(qint64 first, qint64 count, std::optional<qint64> total)
{
    const QByteArray totalText = total ? QByteArray::number(*total) : QByteArray("*");
    return count == 0 ? "*/" + totalText : QByteArray::number(first) + '-' + QByteArray::number(first + count - 1) + '/' + totalText;
}

QString tableName(const QString& name)
{
    // Every table is looked up in the public schema, with its name quoted as an identifier.
    return QStringLiteral("public.") + PRestSqlBuilder::quoteIdentifier(name);
}

QJsonDocument parseBody(const QByteArray& body)
{
    // An empty or whitespace-only body counts as {}: for insert that means one row of defaults,
    // for update no change, for a POST function call no arguments.
    if (body.trimmed().isEmpty())
        return QJsonDocument(QJsonObject());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Any JSON syntax error becomes a 400 bad-body error, which handle or runInTransaction turns
    // into the response.
    if (error.error != QJsonParseError::NoError)
        throw PRestError::badBody(QStringLiteral("Empty or invalid json"));
    return document;
}

PRestError columnNotFound(const QString& column, const QString& table)
{
    // Status 400 with PGRST204; used when a body key or columns= entry names no column of the
    // table.
    return PRestError(400, QStringLiteral("PGRST204"),
                      QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, table));
}

}

// Only references are kept; the database, schema, authenticator and config must outlive the
// gateway.
PRestGateway::PRestGateway(const PDatabase& database, const PSchemaCache& schema, const PRequestAuthenticator& authenticator,
                           const PServiceConfig& config)
    : m_database(database)
    , m_schema(schema)
    , m_authenticator(authenticator)
    , m_config(config)
{
}

PServerResponse PRestGateway::handle(const PServerRequest& request) const
{
    // Authentication comes first, so an unauthenticated request never reaches routing. A missing
    // or invalid key gets a bare {"message"} body rather than the PRestError shape.
    const PRequestAuthenticator::Caller caller = m_authenticator.authenticate(request);
    switch (caller.outcome) {
    case PRequestAuthenticator::Outcome::Ok:
        break;
    case PRequestAuthenticator::Outcome::MissingApiKey:
    case PRequestAuthenticator::Outcome::InvalidApiKey:
        return PServerResponse::json(401, QJsonObject{{QStringLiteral("message"), caller.error}});
    case PRequestAuthenticator::Outcome::Expired:
        return PRestError(401, QStringLiteral("PGRST303"), QStringLiteral("JWT expired")).response();
    default:
        return PRestError(401, QStringLiteral("PGRST301"), caller.error).response();
    }

    // Context holds a reference to request, so it is valid only while handle runs.
    Context context{request, caller, {}, false};
    // Every Prefer header is split on commas and trimmed, so "return=representation, count=exact"
    // gives two entries; later checks compare whole entries, so "count=exact" must match exactly.
    for (const auto& [name, value] : request.headers) {
        if (name == "prefer") {
            for (const QByteArray& item : value.split(','))
                context.prefer.append(QString::fromUtf8(item.trimmed()));
        }
    }
    context.wantsObject = QString::fromUtf8(request.header("accept")).contains(objectMediaType, Qt::CaseInsensitive);

    QString path = request.path.mid(QStringLiteral("/rest/v1").size());
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QByteArray& method = request.method;
    try {
        // The method is checked before the function is looked up; mid(5) drops "/rpc/", e.g.
        // "/rpc/add_item" gives "add_item".
        if (path.startsWith(QLatin1String("/rpc/"))) {
            if (method != "POST" && method != "GET" && method != "HEAD")
                return PRestError(405, QStringLiteral("PGRST101"), QStringLiteral("For functions, only GET and POST verbs are allowed")).response();
            return callFunction(context, path.mid(5));
        }
        const QString name = path.mid(1);
        // Only a single path segment names a table; "" or "/a/b" get 404 PGRST205 with the raw
        // path.
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            return PRestError(404, QStringLiteral("PGRST205"), QStringLiteral("Could not find the table '%1' in the schema cache").arg(path)).response();
        const PSchemaCache::Table* table = m_schema.table(name);
        if (!table)
            return PRestError(404, QStringLiteral("PGRST205"),
                              QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name)).response();
        // HEAD is routed to read, which only counts the rows for it.
        if (method == "GET" || method == "HEAD")
            return read(context, *table);
        if (method == "POST")
            return insert(context, *table);
        if (method == "PATCH")
            return update(context, *table);
        if (method == "DELETE")
            return remove(context, *table);
        return PRestError(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(method))).response();
    } catch (const PRestError& error) {
        // Catches PRestErrors thrown while parsing the query, body or Range header, which all
        // happen before any transaction opens.
        return error.response();
    }
}

PServerResponse PRestGateway::runInTransaction(const Context& context, bool readOnly,
                                               const std::function<PServerResponse(PPgConnection&)>& work) const
{
    PPgConnection& connection = m_database.connection();
    try {
        // Reads run READ ONLY, so any write they attempt fails in the database; that error is
        // mapped by fromDatabase below.
        connection.exec(readOnly ? "BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY" : "BEGIN ISOLATION LEVEL READ COMMITTED");
        // The third argument true makes each setting local to this transaction, so the role,
        // claims, method, path and timeout (e.g. "30s") are gone after COMMIT or ROLLBACK and
        // never reach the next request on this connection.
        connection.exec("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                        "set_config('request.method', $3, true), set_config('request.path', $4, true), "
                        "set_config('statement_timeout', $5, true)",
                        {context.caller.role, QString::fromUtf8(context.caller.claimsJson),
                         QString::fromLatin1(context.request.method), context.request.path,
                         QStringLiteral("%1s").arg(m_config.statementTimeoutSeconds)});
        // Only "authenticated" gets that role; every other caller role runs as anon.
        connection.exec(context.caller.role == QLatin1String("authenticated") ? "SET LOCAL ROLE authenticated"
                                                                              : "SET LOCAL ROLE anon");
        PServerResponse response = work(connection);
        // The response from work is returned only once COMMIT succeeds; if COMMIT throws, the
        // client gets the mapped database error instead.
        connection.exec("COMMIT");
        return response;
    } catch (const PPgError& error) {
        connection.rollbackQuietly();
        // isUser decides the status for permission errors: 403 for a signed-in user, 401 for anon.
        return PRestError::fromDatabase(error, context.caller.isUser()).response();
    } catch (const PRestError& error) {
        connection.rollbackQuietly();
        // PRestErrors thrown inside work, such as requireSingle, also roll back, so a refused
        // answer never leaves a write behind.
        return error.response();
    }
}

PServerResponse PRestGateway::read(const Context& context, const PSchemaCache::Table& table) const
{
    const PRestQuery query = PRestQuery::parse(context.request.queryItems);
    PRestSqlBuilder builder(table.columnNames(), table.name);
    const QString selectList = builder.selectList(query.select);
    const QString where = builder.whereClause(query.filters);
    const QString order = builder.orderClause(query.order);
    // Copied before the paging values are added to the same builder, so the count query, which has
    // no LIMIT or OFFSET, gets only the filter values.
    const QList<QVariant> filterParameters = builder.parameters();

    std::optional<qint64> limit = query.limit;
    std::optional<qint64> offset = query.offset;
    const QByteArray range = context.request.header("range");
    // The Range header is used only when the query has neither limit nor offset. E.g.
    // "items=10-19" gives offset 10 and limit 10; "5-" gives offset 5 and no limit; anything else
    // answers 416.
    if (!range.isEmpty() && !limit && !offset) {
        static const QRegularExpression rangePattern(QStringLiteral("^(?:items=)?(\\d+)-(\\d*)$"));
        const QRegularExpressionMatch match = rangePattern.match(QString::fromLatin1(range.trimmed()));
        if (!match.hasMatch())
            throw PRestError(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"));
        offset = rangeNumber(match.captured(1));
        if (!match.captured(2).isEmpty()) {
            const qint64 last = rangeNumber(match.captured(2));
            // E.g. "20-10" is refused; "10-10" gives limit 1.
            if (last < *offset)
                throw PRestError(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"));
            limit = last - *offset + 1;
        }
    }
    // A maxRows of 0 or less disables the cap; with maxRows 100, no limit becomes 100 and limit
    // 500 becomes 100, while limit 20 stays 20.
    if (m_config.maxRows > 0)
        limit = std::min<qint64>(limit.value_or(m_config.maxRows), m_config.maxRows);
    QString paging;
    if (limit)
        paging += QStringLiteral(" LIMIT ") + builder.addParameter(*limit);
    if (offset)
        paging += QStringLiteral(" OFFSET ") + builder.addParameter(*offset);
    const bool headOnly = context.request.method == "HEAD";
    // from already carries the WHERE clause, so every query below that uses it sees the same
    // filters.
    const QString from = tableName(table.name) + QStringLiteral(" AS pgrst_t") + where;
    QString sql;
    // LIMIT and OFFSET apply inside the count, so HEAD reports the rows on the requested page, not
    // every matching row.
    if (headOnly) {
        // HEAD answers only the count of the page, so it builds no JSON (and needs no order).
        sql = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM ") + from + paging + QStringLiteral(") pgrst_r");
    } else if (offset.value_or(0) > 0 && !table.primaryKey.isEmpty()) {
        // A later page first finds the keys of its rows (which the indexes alone can answer), then reads only
        // those rows, instead of reading every skipped row in full.
        QStringList keys;
        for (const QString& column : table.primaryKey)
            keys.append(QStringLiteral("pgrst_t.") + PRestSqlBuilder::quoteIdentifier(column));
        const QString keyList = QLatin1Char('(') + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
        // The inner SELECT applies filters, order and paging to the key columns only. The order is
        // repeated outside because IN keeps no order. E.g. key (a, b) gives "(pgrst_t.a,
        // pgrst_t.b) IN (SELECT pgrst_t.a, pgrst_t.b FROM … LIMIT … OFFSET …)".
        sql = aggregate(selectList, tableName(table.name) + QStringLiteral(" AS pgrst_t WHERE ") + keyList + QStringLiteral(" IN (SELECT ")
                                        + keys.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from + order + paging
                                        + QLatin1Char(')') + order);
    } else {
        // Used for the first page and for tables without a primary key.
        sql = aggregate(selectList, from + order + paging);
    }
    const bool exactCount = context.prefer.contains(QStringLiteral("count=exact"));

    // The lambda runs synchronously inside runInTransaction, so capturing locals by reference
    // stays valid.
    return runInTransaction(context, true, [&](PPgConnection& connection) {
        Rows rows;
        if (headOnly)
            rows.count = connection.exec(sql.toUtf8(), builder.parameters()).bytes(0, 0).toLongLong();
        else
            rows = fetchRows(connection, sql, builder.parameters());
        std::optional<qint64> total;
        if (exactCount) {
            // Counts every row that passes the filters, ignoring paging, e.g. 42 matching rows
            // with the page 10-14 gives "10-14/42".
            const PPgResult counted = connection.exec((QStringLiteral("SELECT count(*) FROM ") + from).toUtf8(), filterParameters);
            total = counted.bytes(0, 0).toLongLong();
        }
        PServerResponse response;
        if (headOnly) {
            // HEAD with an object Accept still needs exactly one row on the page.
            if (context.wantsObject)
                requireSingle(rows.count);
            response = PServerResponse::json(200, QByteArray());
        } else {
            response = rowsAnswer(200, rows, context.wantsObject);
        }
        // The first row number is the offset, or 0 when there is none.
        response.setHeader("Content-Range", contentRange(offset.value_or(0), rows.count, total));
        return response;
    });
}

PServerResponse PRestGateway::insert(const Context& context, const PSchemaCache::Table& table) const
{
    const PRestQuery query = PRestQuery::parse(context.request.queryItems);
    // An object inserts one row and an array inserts one row per element; any other JSON, or any
    // element that is not an object, is refused.
    const QJsonDocument document = parseBody(context.request.body);
    QJsonArray objects;
    if (document.isObject())
        objects.append(document.object());
    else if (document.isArray())
        objects = document.array();
    else
        throw PRestError::badBody(QStringLiteral("Empty or invalid json"));
    for (const QJsonValue& value : std::as_const(objects)) {
        if (!value.isObject())
            throw PRestError::badBody(QStringLiteral("All object keys must match"));
    }

    // A columns= list takes precedence. Without one, the first object's keys decide, and every
    // object must have the same key set in any order, e.g. [{"a":1},{"a":2,"b":3}] is refused.
    QStringList columns = query.columns;
    if (columns.isEmpty() && !objects.isEmpty()) {
        columns = objects.first().toObject().keys();
        const QSet<QString> firstKeys(columns.cbegin(), columns.cend());
        for (const QJsonValue& value : std::as_const(objects)) {
            const QStringList keys = value.toObject().keys();
            if (QSet<QString>(keys.cbegin(), keys.cend()) != firstKeys)
                throw PRestError::badBody(QStringLiteral("All object keys must match"));
        }
    }
    // Each chosen column must exist in the table, or the answer is PGRST204.
    for (const QString& column : std::as_const(columns)) {
        if (!table.hasColumn(column))
            throw columnNotFound(column, table.name);
    }

    const bool mergeDuplicates = context.prefer.contains(QStringLiteral("resolution=merge-duplicates"));
    const bool ignoreDuplicates = context.prefer.contains(QStringLiteral("resolution=ignore-duplicates"));
    // Any resolution preference or an on_conflict list makes this an upsert; the conflict target
    // defaults to the primary key.
    const bool upsert = mergeDuplicates || ignoreDuplicates || !query.onConflict.isEmpty();
    QStringList conflictColumns = query.onConflict.isEmpty() ? table.primaryKey : query.onConflict;
    // These checks run even when the request is not an upsert.
    for (const QString& column : std::as_const(conflictColumns)) {
        if (!table.hasColumn(column))
            throw PRestError(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table.name, column));
    }

    PRestSqlBuilder builder(table.columnNames(), table.name);
    const QString selectList = builder.selectList(query.select);
    QString sql;
    // An empty array runs a query over no rows, so the answer is "[]" with count 0, and "0" fills
    // the inserted column.
    if (objects.isEmpty()) {
        sql = aggregate(selectList, QStringLiteral("(SELECT * FROM ") + tableName(table.name) + QStringLiteral(" WHERE false) AS pgrst_t"),
                        QStringLiteral("0"));
    } else {
        QStringList quoted;
        QStringList fromBody;
        QStringList assignments;
        for (const QString& column : std::as_const(columns)) {
            const QString identifier = PRestSqlBuilder::quoteIdentifier(column);
            quoted.append(identifier);
            fromBody.append(QStringLiteral("pgrst_body.") + identifier);
            assignments.append(identifier + QStringLiteral(" = EXCLUDED.") + identifier);
        }
        QString statement = QStringLiteral("INSERT INTO ") + tableName(table.name) + QStringLiteral(" AS pgrst_t ");
        // No columns with at least one object means the body was {} or [{}]; only a single such
        // object is allowed, and it inserts one row of defaults.
        if (columns.isEmpty()) {
            if (objects.size() != 1)
                throw PRestError::badBody(QStringLiteral("All object keys must match"));
            statement += QStringLiteral("DEFAULT VALUES");
        } else {
            // The whole array is bound as one JSON parameter. json_populate_recordset makes a
            // record of the table's type from each object and only the listed columns are
            // selected, so with columns= any listed key an object lacks is inserted as NULL.
            const QByteArray rowsJson = QJsonDocument(objects).toJson(QJsonDocument::Compact);
            statement += QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ")
                + fromBody.join(QStringLiteral(", ")) + QStringLiteral(" FROM json_populate_recordset(NULL::")
                + tableName(table.name) + QStringLiteral(", ") + builder.addParameter(rowsJson) + QStringLiteral("::json) AS pgrst_body");
        }
        if (upsert) {
            QStringList conflict;
            for (const QString& column : std::as_const(conflictColumns))
                conflict.append(PRestSqlBuilder::quoteIdentifier(column));
            // ignore-duplicates and DEFAULT VALUES get DO NOTHING. With no primary key and no
            // on_conflict, the answer is 42P10. Otherwise each listed column is set from EXCLUDED.
            if (ignoreDuplicates || columns.isEmpty())
                statement += QStringLiteral(" ON CONFLICT DO NOTHING");
            else if (conflict.isEmpty())
                throw PRestError(400, QStringLiteral("42P10"), QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT target"));
            else
                statement += QStringLiteral(" ON CONFLICT (") + conflict.join(QStringLiteral(", ")) + QStringLiteral(") DO UPDATE SET ")
                    + assignments.join(QStringLiteral(", "));
        }
        // xmax 0 marks rows this statement newly inserted; rows changed through ON CONFLICT DO
        // UPDATE report a non-zero xmax.
        statement += QStringLiteral(" RETURNING pgrst_t.*, (pgrst_t.xmax::text = '0') AS pgrst_inserted");
        // The CTE lets aggregate read the RETURNING rows; its third column counts the new inserts,
        // which fetchRows stores in Rows::inserted.
        sql = QStringLiteral("WITH pgrst_ins AS (") + statement + QStringLiteral(") ")
            + aggregate(selectList, QStringLiteral("pgrst_ins AS pgrst_t"),
                        QStringLiteral("(SELECT count(*) FROM pgrst_ins WHERE pgrst_ins.pgrst_inserted)"));
    }

    return runInTransaction(context, false, [&](PPgConnection& connection) {
        const Rows rows = fetchRows(connection, sql, builder.parameters());
        // An upsert that inserted nothing answers 200, e.g. three rows that all matched existing
        // ones, or duplicates skipped by DO NOTHING. One new row or more gives 201, as does an
        // empty array.
        const int status = upsert && rows.inserted == 0 && !objects.isEmpty() ? 200 : 201;
        return writeAnswer(rows, context.wantsRepresentation(), context.wantsObject, context.wantsCount(), status, status);
    });
}

PServerResponse PRestGateway::update(const Context& context, const PSchemaCache::Table& table) const
{
    const PRestQuery query = PRestQuery::parse(context.request.queryItems);
    const QJsonDocument document = parseBody(context.request.body);
    // The body must be one object, and each of its keys must be a column.
    if (!document.isObject())
        throw PRestError::badBody(QStringLiteral("Empty or invalid json"));
    const QJsonObject body = document.object();
    for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
        if (!table.hasColumn(it.key()))
            throw columnNotFound(it.key(), table.name);
    }

    PRestSqlBuilder builder(table.columnNames(), table.name);
    const QString selectList = builder.selectList(query.select);
    QString sql;
    if (body.isEmpty()) {
        // An empty body changes nothing and answers with an empty array; the WHERE-clause rule is
        // not checked in this case.
        sql = aggregate(selectList, QStringLiteral("(SELECT * FROM ") + tableName(table.name) + QStringLiteral(" WHERE false) AS pgrst_t"));
    } else {
        const QString bodyParameter = builder.addParameter(QJsonDocument(body).toJson(QJsonDocument::Compact));
        QStringList assignments;
        for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
            const QString identifier = PRestSqlBuilder::quoteIdentifier(it.key());
            // Only keys present in the body are assigned; other columns keep their values.
            assignments.append(identifier + QStringLiteral(" = pgrst_body.") + identifier);
        }
        // Checked before the filters reach the builder and before any SQL runs.
        if (query.filters.isEmpty())
            throw missingWhereClause(QStringLiteral("UPDATE"));
        const QString where = builder.whereClause(query.filters);
        // json_populate_record turns the body into one record of the table's type; joining it in
        // FROM gives every matching row the same new values.
        sql = QStringLiteral("WITH pgrst_upd AS (UPDATE ") + tableName(table.name) + QStringLiteral(" AS pgrst_t SET ")
            + assignments.join(QStringLiteral(", ")) + QStringLiteral(" FROM (SELECT * FROM json_populate_record(NULL::")
            + tableName(table.name) + QStringLiteral(", ") + bodyParameter + QStringLiteral("::json)) AS pgrst_body") + where
            + QStringLiteral(" RETURNING pgrst_t.*) ") + aggregate(selectList, QStringLiteral("pgrst_upd AS pgrst_t"));
    }

    return runInTransaction(context, false, [&](PPgConnection& connection) {
        const Rows rows = fetchRows(connection, sql, builder.parameters());
        // Without return=representation the answer is 204 with no body, otherwise 200 with the
        // changed rows.
        return writeAnswer(rows, context.wantsRepresentation(), context.wantsObject, context.wantsCount(), 204, 200);
    });
}

PServerResponse PRestGateway::remove(const Context& context, const PSchemaCache::Table& table) const
{
    const PRestQuery query = PRestQuery::parse(context.request.queryItems);
    PRestSqlBuilder builder(table.columnNames(), table.name);
    const QString selectList = builder.selectList(query.select);
    // Without a filter the request is refused, so a bare DELETE never reaches the database.
    if (query.filters.isEmpty())
        throw missingWhereClause(QStringLiteral("DELETE"));
    const QString where = builder.whereClause(query.filters);
    const QString sql = QStringLiteral("WITH pgrst_del AS (DELETE FROM ") + tableName(table.name) + QStringLiteral(" AS pgrst_t")
        + where + QStringLiteral(" RETURNING pgrst_t.*) ") + aggregate(selectList, QStringLiteral("pgrst_del AS pgrst_t"));

    return runInTransaction(context, false, [&](PPgConnection& connection) {
        const Rows rows = fetchRows(connection, sql, builder.parameters());
        return writeAnswer(rows, context.wantsRepresentation(), context.wantsObject, context.wantsCount(), 204, 200);
    });
}

PServerResponse PRestGateway::callFunction(const Context& context, const QString& name) const
{
    // isGet is true for both GET and HEAD, so HEAD calls read arguments from the query and are
    // refused for volatile functions.
    const QList<PSchemaCache::Function> candidates = m_schema.functions(name);
    const bool isGet = context.request.method != "POST";

    QJsonObject arguments;
    QList<QPair<QString, QString>> queryItems;
    if (isGet) {
        QSet<QString> argumentNames;
        for (const PSchemaCache::Function& function : candidates) {
            for (const QString& argument : function.argumentNames)
                argumentNames.insert(argument);
        }
        for (const auto& item : context.request.queryItems) {
            // A query item becomes an argument only if some candidate declares that name and it is
            // not reserved; values stay strings, e.g. ?n=5&select=id gives {"n":"5"} and leaves
            // select for the query.
            if (argumentNames.contains(item.first) && !reservedKeys.contains(item.first))
                arguments.insert(item.first, item.second);
            else
                queryItems.append(item);
        }
    } else {
        const QJsonDocument document = parseBody(context.request.body);
        if (!document.isObject())
            throw PRestError::badBody(QStringLiteral("Empty or invalid json"));
        // POST takes every body key as an argument and leaves every query item to PRestQuery.
        arguments = document.object();
        queryItems = context.request.queryItems;
    }

    const QStringList given = arguments.keys();
    const PSchemaCache::Function* chosen = nullptr;
    // The first candidate fits if it declares every given key and its first requiredCount
    // arguments are all given. E.g. for (a, b default), {a} fits, while {b} and {a, c} do not.
    for (const PSchemaCache::Function& function : candidates) {
        bool fits = true;
        for (const QString& key : given)
            fits = fits && function.argumentNames.contains(key);
        for (int i = 0; i < function.requiredCount(); ++i)
            fits = fits && given.contains(function.argumentNames.at(i));
        if (fits) {
            chosen = &function;
            break;
        }
    }
    if (!chosen) {
        // The error lists the given keys, e.g. "with parameters a, c".
        const QString signature = given.isEmpty() ? QStringLiteral("without parameters")
                                                  : QStringLiteral("with parameters ") + given.join(QStringLiteral(", "));
        return PRestError(404, QStringLiteral("PGRST202"),
                          QStringLiteral("Could not find the function public.%1 %2 in the schema cache").arg(name, signature))
            .response();
    }
    // Refused before a transaction is opened.
    if (isGet && chosen->isVolatile)
        return PRestError(405, QStringLiteral("25006"),
                          QStringLiteral("cannot execute %1 in a read-only transaction").arg(name)).response();

    const PRestQuery query = PRestQuery::parse(queryItems);
    // The builder knows the function's result columns, so select, filters and order refer to those
    // columns.
    PRestSqlBuilder builder(chosen->resultColumnNames(), name);
    QString call = QStringLiteral("public.") + PRestSqlBuilder::quoteIdentifier(name) + QLatin1Char('(');
    QString from;
    if (given.isEmpty()) {
        call += QLatin1Char(')');
    } else {
        QStringList definitions;
        QStringList named;
        // Given arguments are declared in the function's order with their types, so json_to_record
        // casts the JSON values. E.g. {"n":3} with n integer gives json_to_record($1::json) AS
        // pgrst_args("n" integer) CROSS JOIN LATERAL public."f"("n" := pgrst_args."n").
        for (int i = 0; i < chosen->argumentNames.size(); ++i) {
            const QString& argument = chosen->argumentNames.at(i);
            if (!given.contains(argument))
                continue;
            const QString identifier = PRestSqlBuilder::quoteIdentifier(argument);
            definitions.append(identifier + QLatin1Char(' ') + chosen->argumentTypes.at(i));
            named.append(identifier + QStringLiteral(" := pgrst_args.") + identifier);
        }
        call += named.join(QStringLiteral(", ")) + QLatin1Char(')');
        from = QStringLiteral("json_to_record(") + builder.addParameter(QJsonDocument(arguments).toJson(QJsonDocument::Compact))
            + QStringLiteral("::json) AS pgrst_args(") + definitions.join(QStringLiteral(", ")) + QStringLiteral(") CROSS JOIN LATERAL ");
    }

    QString sql;
    // Void runs the call and discards its result. A set of scalars yields the same array-and-count
    // shape as aggregate. A single scalar yields its JSON text.
    switch (chosen->returnKind) {
    case PSchemaCache::ReturnKind::Void:
        sql = QStringLiteral("SELECT 1 FROM ") + from + call + QStringLiteral(" AS pgrst_v");
        break;
    case PSchemaCache::ReturnKind::Scalar:
        if (chosen->returnsSet)
            sql = QStringLiteral("SELECT coalesce(json_agg(pgrst_v), '[]'::json)::text, count(*) FROM ")
                + from + call + QStringLiteral(" AS pgrst_v");
        else
            sql = QStringLiteral("SELECT to_json(pgrst_v)::text FROM ") + from + call + QStringLiteral(" AS pgrst_v");
        break;
    case PSchemaCache::ReturnKind::Composite: {
        const QString selectList = builder.selectList(query.select);
        const QString where = builder.whereClause(query.filters);
        const QString order = builder.orderClause(query.order);
        std::optional<qint64> limit = query.limit;
        // The row cap applies only to set-returning functions; paging values are bound like filter
        // values.
        if (chosen->returnsSet && m_config.maxRows > 0)
            limit = std::min<qint64>(limit.value_or(m_config.maxRows), m_config.maxRows);
        QString paging;
        if (limit)
            paging += QStringLiteral(" LIMIT ") + builder.addParameter(*limit);
        if (query.offset)
            paging += QStringLiteral(" OFFSET ") + builder.addParameter(*query.offset);
        if (context.wantsCount()) {
            // The function runs once; its rows are counted past the filters but before the paging.
            sql = QStringLiteral("WITH pgrst_call AS MATERIALIZED (SELECT pgrst_t.* FROM ") + from + call
                + QStringLiteral(" AS pgrst_t) ")
                + aggregate(selectList, QStringLiteral("pgrst_call AS pgrst_t") + where + order + paging,
                            QStringLiteral("(SELECT count(*) FROM pgrst_call AS pgrst_t") + where + QLatin1Char(')'));
        } else {
            sql = aggregate(selectList, from + call + QStringLiteral(" AS pgrst_t") + where + order + paging);
        }
        break;
    }
    }

    // Functions that are not volatile run in a read-only transaction; a volatile one reached by
    // POST runs read-write.
    return runInTransaction(context, !chosen->isVolatile, [&](PPgConnection& connection) {
        const PPgResult result = connection.exec(sql.toUtf8(), builder.parameters());
        // Void functions answer 204 without a body, ignoring the query result.
        if (chosen->returnKind == PSchemaCache::ReturnKind::Void)
            return PServerResponse::empty(204);
        const std::optional<qint64> one = context.wantsCount() ? std::optional<qint64>(1) : std::nullopt;
        if (chosen->returnKind == PSchemaCache::ReturnKind::Scalar && !chosen->returnsSet) {
            PServerResponse response = PServerResponse::json(
                200, result.rowCount() == 0 || result.isNull(0, 0) ? QByteArray("null") : result.bytes(0, 0));
            response.setHeader("Content-Range", contentRange(0, 1, one));
            return response;
        }
        Rows rows;
        rows.array = result.bytes(0, 0);
        rows.count = result.bytes(0, 1).toLongLong();
        // A composite result that is not a set still comes back as an aggregate array, so it must
        // hold exactly one row, which first() unwraps.
        if (!chosen->returnsSet) {
            requireSingle(rows.count);
            PServerResponse response = PServerResponse::json(200, rows.first());
            response.setHeader("Content-Range", contentRange(0, 1, one));
            return response;
        }
        std::optional<qint64> total;
        if (context.wantsCount())
            total = result.columnCount() > 2 ? result.bytes(0, 2).toLongLong() : rows.count;
        PServerResponse response = rowsAnswer(200, rows, context.wantsObject);
        // The first row number comes from the offset in the query.
        response.setHeader("Content-Range", contentRange(query.offset.value_or(0), rows.count, total));
        return response;
    });
}
