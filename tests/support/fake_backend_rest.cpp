// REST of the fake backend: the tables with their policies, defaults and constraints, and the
// query string of the gateway (filters, order, paging, counts, single objects).

#include "tests/support/fake_backend_detail.h"

#include "devserver/rest_error.h"

#include <QDate>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace PFakeBackendDetail;
using Access = PFakeBackend::TableSpec::Access;

namespace {

// Builds a column list from name and type pairs, keeping the listed order. newRow walks the
// columns in this order when it fills a new row's defaults.
QList<Column> columnsOf(std::initializer_list<std::pair<const char *, ColumnType>> list)
{
    QList<Column> columns;
    for (const auto &[name, type] : list)
        columns.append(Column{QString::fromLatin1(name), type});
    return columns;
}

// Builds the specification of every table the fake serves: the columns with their types, the
// access policy, whether clients may write or delete, the not-null columns, the length checks, the
// unique constraints and whether updates stamp updated_at. TableSpec::all builds the list only
// once.
QList<PFakeBackend::TableSpec> makeSpecs()
{
    using T = ColumnType;
    QList<PFakeBackend::TableSpec> specs;
    PFakeBackend::TableSpec spec;

    // Each table starts from a value-initialised spec. Settings of the table before, such as
    // access, unique or touchesUpdatedAt, therefore never carry over.
    spec = {};
    spec.name = QStringLiteral("restaurants");
    spec.access = Access::owner;
    spec.columns = columnsOf({{"id", T::uuid}, {"owner_id", T::uuid}, {"name", T::text}, {"logo_url", T::text},
                              {"settings", T::json}, {"created_at", T::timestamp}, {"updated_at", T::timestamp}});
    spec.notNull = {QStringLiteral("owner_id"), QStringLiteral("name")};
    // Each length check maps a column to a pair of the constraint name and the limit. checkRow
    // compares the cell's text length with the limit, so a name of 201 characters fails with
    // 23514, naming restaurants_name_length.
    spec.maxLength.insert(QStringLiteral("name"), {QStringLiteral("restaurants_name_length"), 200});
    spec.touchesUpdatedAt = true;
    specs.append(spec);

    spec = {};
    spec.name = QStringLiteral("restaurant_tables");
    spec.columns = columnsOf({{"id", T::uuid}, {"restaurant_id", T::uuid}, {"label", T::text},
                              {"qr_code_token", T::uuid}, {"created_at", T::timestamp}});
    spec.notNull = {QStringLiteral("restaurant_id"), QStringLiteral("label")};
    // A unique entry holds the constraint name, its columns and an optional flag column. An empty
    // flag makes the constraint hold over every row.
    spec.unique = {{QStringLiteral("restaurant_tables_qr_code_token_key"), {QStringLiteral("qr_code_token")}, {}}};
    spec.maxLength.insert(QStringLiteral("label"), {QStringLiteral("restaurant_tables_label_length"), 200});
    specs.append(spec);

    spec = {};
    spec.name = QStringLiteral("restaurant_qr_designs");
    spec.columns = columnsOf({{"id", T::uuid}, {"restaurant_id", T::uuid}, {"name", T::text}, {"design", T::json},
                              {"is_default", T::boolean}, {"created_at", T::timestamp}, {"updated_at", T::timestamp}});
    spec.notNull = {QStringLiteral("restaurant_id"), QStringLiteral("name"), QStringLiteral("design")};
    // Two designs of the same restaurant clash only when both have is_default true. A restaurant
    // may keep any number of designs but only one default.
    spec.unique = {{QStringLiteral("restaurant_qr_designs_one_default"), {QStringLiteral("restaurant_id")},
                    QStringLiteral("is_default")}};
    spec.touchesUpdatedAt = true;
    specs.append(spec);

    spec = {};
    spec.name = QStringLiteral("restaurant_feedback_filter_presets");
    spec.columns = columnsOf({{"id", T::uuid}, {"restaurant_id", T::uuid}, {"name", T::text}, {"filters", T::json},
                              {"created_at", T::timestamp}, {"updated_at", T::timestamp}});
    spec.notNull = {QStringLiteral("restaurant_id"), QStringLiteral("name"), QStringLiteral("filters")};
    spec.touchesUpdatedAt = true;
    specs.append(spec);

    spec = {};
    spec.name = QStringLiteral("feedbacks");
    // With clientWrites false, REST POST and PATCH are refused with permission denied. Rows of
    // this table come in only through insertRow and updateRow, which skip the policies.
    spec.clientWrites = false;
    spec.columns = columnsOf({{"id", T::uuid}, {"restaurant_id", T::uuid}, {"table_id", T::uuid}, {"rating", T::integer},
                              {"comment", T::text}, {"ip_hash", T::text}, {"tags", T::textArray},
                              {"negative_tags", T::textArray}, {"ai_analysis", T::json}, {"created_at", T::timestamp}});
    spec.notNull = {QStringLiteral("restaurant_id"), QStringLiteral("rating")};
    // shaped reads this list when rows are ordered by created_at descending: rows with the same
    // created_at then come by id descending.
    spec.descendingIndex = {QStringLiteral("created_at"), QStringLiteral("id")};
    specs.append(spec);

    spec = {};
    spec.name = QStringLiteral("ai_summaries");
    spec.clientWrites = false;
    spec.columns = columnsOf({{"id", T::uuid}, {"restaurant_id", T::uuid}, {"period_type", T::text},
                              {"period_start", T::date}, {"period_end", T::date}, {"summary_text", T::text},
                              {"topics", T::json}, {"highlights", T::json}, {"avg_rating", T::numeric},
                              {"feedback_count", T::integer}, {"created_at", T::timestamp}});
    spec.notNull = {QStringLiteral("restaurant_id"), QStringLiteral("period_type"), QStringLiteral("period_start"),
                    QStringLiteral("period_end")};
    specs.append(spec);

    spec = {};
    spec.name = QStringLiteral("user_settings");
    // Rows belong to the user in user_id, and user_id is the key. checkRow therefore requires it
    // and checks it under the user_settings_pkey constraint.
    spec.access = Access::user;
    spec.key = QStringLiteral("user_id");
    spec.columns = columnsOf({{"user_id", T::uuid}, {"language", T::text}, {"newsletter_subscribed", T::boolean},
                              {"email_weekly_summary", T::boolean}, {"email_critical_alerts", T::boolean},
                              {"weekly_summary_weekday", T::text}, {"weekly_summary_time_minutes", T::integer},
                              {"timezone", T::text}, {"critical_rating_threshold", T::integer},
                              {"selected_restaurant_id", T::uuid}, {"created_at", T::timestamp},
                              {"updated_at", T::timestamp}});
    spec.notNull = {QStringLiteral("newsletter_subscribed"), QStringLiteral("email_weekly_summary"),
                    QStringLiteral("email_critical_alerts"), QStringLiteral("weekly_summary_weekday"),
                    QStringLiteral("weekly_summary_time_minutes"), QStringLiteral("critical_rating_threshold")};
    spec.touchesUpdatedAt = true;
    specs.append(spec);

    spec = {};
    spec.name = QStringLiteral("app_urls");
    // This table is readable without signing in, because restRead asks for a user only on tables
    // whose access is not everyone. Clients can neither write nor delete its rows.
    spec.access = Access::everyone;
    spec.clientWrites = false;
    spec.clientDeletes = false;
    spec.columns = columnsOf({{"id", T::uuid}, {"key", T::text}, {"is_active", T::boolean}, {"url_en", T::text},
                              {"url_de", T::text}, {"created_at", T::timestamp}});
    spec.notNull = {QStringLiteral("key")};
    spec.unique = {{QStringLiteral("app_urls_key_key"), {QStringLiteral("key")}, {}}};
    specs.append(spec);

    spec = {};
    spec.name = QStringLiteral("app_versions");
    spec.access = Access::everyone;
    spec.clientWrites = false;
    spec.clientDeletes = false;
    // The integer id makes newRow take the next value of m_nextVersionId instead of a fresh UUID.
    spec.columns = columnsOf({{"id", T::integer}, {"platform", T::text}, {"version", T::text}, {"build_number", T::integer},
                              {"is_public", T::boolean}, {"released_at", T::timestamp}, {"created_at", T::timestamp}});
    spec.notNull = {QStringLiteral("platform"), QStringLiteral("version"), QStringLiteral("build_number")};
    specs.append(spec);
    return specs;
}

// This is a substring test on the Accept header. When it holds, rowsAnswer requires exactly one
// row and answers a bare object instead of an array.
bool wantsObject(const PRecordedRequest &request)
{
    return request.header("Accept").contains("application/vnd.pgrst.object+json");
}

// When Prefer asks for this, writes answer with the written rows; otherwise they answer with an
// empty body.
bool wantsRepresentation(const PRecordedRequest &request)
{
    return request.header("Prefer").contains("return=representation");
}

// Asks for an exact total in Content-Range. restRead computes the total from the filtered rows
// before paging; writes give the number of rows they touched.
bool wantsCount(const PRecordedRequest &request)
{
    return request.header("Prefer").contains("count=exact");
}

// Gives the database's name of a type, used in the invalid-input messages. Text is also the
// fallback after the switch.
QString typeName(ColumnType type)
{
    switch (type) {
    case ColumnType::uuid: return QStringLiteral("uuid");
    case ColumnType::timestamp: return QStringLiteral("timestamp with time zone");
    case ColumnType::date: return QStringLiteral("date");
    case ColumnType::integer: return QStringLiteral("integer");
    case ColumnType::numeric: return QStringLiteral("numeric");
    case ColumnType::boolean: return QStringLiteral("boolean");
    case ColumnType::json: return QStringLiteral("jsonb");
    case ColumnType::textArray: return QStringLiteral("text[]");
    case ColumnType::text: break;
    }
    return QStringLiteral("text");
}

// Timestamps and dates fail with 22007 and every other type with 22P02. databaseFailure maps both
// codes to status 400.
PFakeBackend::Failure invalidInput(ColumnType type, const QString &text)
{
    return databaseFailure(type == ColumnType::timestamp || type == ColumnType::date ? QStringLiteral("22007")
                                                                                     : QStringLiteral("22P02"),
                           QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(typeName(type), text), true);
}

// The length check admits only the bare 36-character form with hyphens. A braced form of 38
// characters is refused even though QUuid::fromString would read it.
bool isUuidText(const QString &text)
{
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

// A value of the query string read as the column's type; throws the database's failure when it is
// not one.
QJsonValue literal(ColumnType type, const QString &text)
{
    // UUIDs are lowercased, so a filter written in capitals still matches stored ids, which
    // compare as plain strings. Timestamps are rewritten in timestampText's canonical form.
    switch (type) {
    case ColumnType::uuid:
        if (!isUuidText(text))
            throw invalidInput(type, text);
        return text.toLower();
    case ColumnType::timestamp: {
        const std::optional<PUtcTimestamp> time = PUtcTimestamp::parse(text);
        if (!time)
            throw invalidInput(type, text);
        return PFakeBackend::timestampText(*time);
    }
    // A date is checked as an ISO date but kept as written. compareCells then compares it as text.
    case ColumnType::date:
        if (!QDate::fromString(text, Qt::ISODate).isValid())
            throw invalidInput(type, text);
        return text;
    case ColumnType::integer:
    // Both numeric types are read as doubles. For integer, "3.0" passes and becomes 3, while "3.5"
    // fails with 22P02.
    case ColumnType::numeric: {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok || (type == ColumnType::integer && number != std::floor(number)))
            throw invalidInput(type, text);
        return number;
    }
    // Accepts true, t, false and f in any case. Anything else, such as "1" or "yes", fails with
    // 22P02.
    case ColumnType::boolean: {
        const QString lowered = text.toLower();
        if (lowered == QLatin1String("true") || lowered == QLatin1String("t"))
            return true;
        if (lowered == QLatin1String("false") || lowered == QLatin1String("f"))
            return false;
        throw invalidInput(type, text);
    }
    // JSON, text arrays and text are taken as the raw text, with no check.
    case ColumnType::json:
    case ColumnType::textArray:
    case ColumnType::text:
        break;
    }
    return text;
}

// A value of a request body in the column's form as the database stores it.
QJsonValue stored(const Column &column, const QJsonValue &value)
{
    // A missing or null value is stored as null whatever the column's type.
    if (value.isNull() || value.isUndefined())
        return QJsonValue::Null;
    // The value's text form is the input for literal and the text quoted in error messages.
    // Numbers keep 17 significant digits so they parse back unchanged, and arrays and objects
    // become compact JSON. For example, the JSON number 4 becomes "4" and then the integer 4,
    // while 4.5 sent to an integer column fails with 22P02.
    const QString text = value.isString() ? value.toString()
                       : value.isDouble() ? QString::number(value.toDouble(), 'g', 17)
                       : value.isBool()   ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                          : QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
    switch (column.type) {
    case ColumnType::json:
        return value;
    // A text array must be a JSON array whose items are all strings. Anything else fails with
    // "malformed array literal", which quotes the value's text.
    case ColumnType::textArray: {
        if (!value.isArray())
            throw databaseFailure(QStringLiteral("22P02"), QStringLiteral("malformed array literal: \"%1\"").arg(text), true);
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString())
                throw databaseFailure(QStringLiteral("22P02"), QStringLiteral("malformed array literal: \"%1\"").arg(text), true);
        }
        return value;
    }
    case ColumnType::numeric: {
        const QJsonValue number = literal(column.type, text);
        // avg_rating keeps two decimals: 4.236 becomes 423.6, which rounds to 424 and then divides
        // back to 4.24.
        if (column.name == QLatin1String("avg_rating")) // numeric(3, 2)
            return std::round(number.toDouble() * 100.0) / 100.0;
        return number;
    }
    // A text column stores the text form of any value, so true sent to a text column is stored as
    // "true".
    case ColumnType::text:
        return text;
    default:
        return literal(column.type, text);
    }
}

// -1, 0 or 1.
template<typename T>
int order(const T &a, const T &b)
{
    // Needs only operator<, which is why timestamps, doubles, booleans, strings and byte arrays
    // all go through it.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Turns a like pattern into a regular expression anchored at both ends, so the whole value must
// match. Both * and % stand for any run of characters, _ stands for one character, and all else is
// escaped: "ab*" becomes \Aab.*\z, which matches "abc" but not "xabc".
QString likePattern(const QString &pattern)
{
    QString expression = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*') || c == QLatin1Char('%'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('_'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    return expression + QStringLiteral("\\z");
}

} // namespace

// ---- tables

const QList<PFakeBackend::TableSpec> &PFakeBackend::TableSpec::all()
{
    // Built once on first use. Pointers handed out by find and column therefore stay valid for the
    // rest of the run.
    static const QList<TableSpec> specs = makeSpecs();
    return specs;
}

// An exact, case-sensitive lookup by name. An unknown name gives null, which handleRest answers
// with PGRST205 and the direct row helpers answer with false, nullopt or a fatal stop.
const PFakeBackend::TableSpec *PFakeBackend::TableSpec::find(const QString &name)
{
    for (const TableSpec &spec : all()) {
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

// Null for a column the table lacks. Callers turn that into 42703 or PGRST204.
const Column *PFakeBackend::TableSpec::column(const QString &name) const
{
    for (const Column &candidate : columns) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

// ---- answers and failures

PScriptedReply PFakeBackendDetail::jsonReply(int status, const QJsonValue &value, PHeaderList headers)
{
    // QJsonDocument serializes only arrays and objects, so a scalar is wrapped in a one-element
    // array and the brackets are cut off: 5 gives "[5]" and then "5". An undefined value gives an
    // empty body.
    const QByteArray body = value.isArray()    ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                          : value.isObject()   ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                          : value.isUndefined() ? QByteArray()
                                               : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return PScriptedReply::json(status, body, std::move(headers));
}

QByteArray PFakeBackendDetail::contentRange(qint64 first, qint64 count, std::optional<qint64> total)
{
    const QByteArray totalText = total ? QByteArray::number(*total) : QByteArray("*");
    return count == 0 ? "*/" + totalText
                      : QByteArray::number(first) + '-' + QByteArray::number(first + count - 1) + '/' + totalText;
}

// A reply with only a status; callers set its headers afterwards.
PScriptedReply PFakeBackendDetail::emptyReply(int status)
{
    PScriptedReply reply;
    reply.status = status;
    return reply;
}

// The body always carries code, message, details and hint. An undefined details value becomes
// null, and hint is always null.
PFakeBackend::Failure PFakeBackendDetail::gatewayFailure(int status, const QString &code, const QString &message,
                                                        const QJsonValue &details)
{
    return PFakeBackend::Failure{status, QJsonObject{{QStringLiteral("code"), code},
                                                     {QStringLiteral("message"), message},
                                                     {QStringLiteral("details"), details.isUndefined() ? QJsonValue() : details},
                                                     {QStringLiteral("hint"), QJsonValue()}}};
}

PFakeBackend::Failure PFakeBackendDetail::databaseFailure(const QString &code, const QString &message, bool signedIn,
                                                         const QJsonValue &details)
{
    // Codes 23505 and 23503 give 409, 42501 gives 401 for anonymous callers and 403 for signed-in
    // ones, 42P01 and 42883 give 404, and P0 codes other than P0001 give 500. Every other code,
    // including 23502, 23514, 22P02 and 42703, gives 400.
    int status = 400;
    if (code == QLatin1String("23505") || code == QLatin1String("23503"))
        status = 409;
    else if (code == QLatin1String("42501"))
        status = signedIn ? 403 : 401;
    else if (code == QLatin1String("42P01") || code == QLatin1String("42883"))
        status = 404;
    else if (code.startsWith(QLatin1String("P0")) && code != QLatin1String("P0001"))
        status = 500;
    return gatewayFailure(status, code, message, details);
}

PScriptedReply PFakeBackendDetail::failureReply(const PFakeBackend::Failure &failure)
{
    PHeaderList headers;
    // Only PGRST303 failures carry a WWW-Authenticate header.
    if (failure.body.value(QStringLiteral("code")).toString() == QLatin1String("PGRST303"))
        headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer error=\"invalid_token\""));
    return jsonReply(failure.status, failure.body, std::move(headers));
}

// Builds a gateway failure and its reply in one step, for answers that are not thrown.
PScriptedReply PFakeBackend::restError(int status, const QString &code, const QString &message, const QJsonValue &details)
{
    return failureReply(gatewayFailure(status, code, message, details));
}

// ---- the query string

Query PFakeBackendDetail::Query::parse(const QUrlQuery &urlQuery)
{
    Query query;
    try {
        // Only the PRestQuery part of the result is assigned. A parse error is turned into a
        // Failure with the same status and body, so handleRest's catch answers it like any other
        // failure.
        static_cast<PRestQuery &>(query) = PRestQuery::parse(urlQuery.queryItems(QUrl::FullyDecoded));
    } catch (const PRestError &error) {
        const PServerResponse answer = error.response();
        throw PFakeBackend::Failure{answer.status, QJsonDocument::fromJson(answer.body).object()};
    }
    return query;
}

// Orders two cells by column type. Timestamps compare as parsed times, and text that does not
// parse counts as a default PUtcTimestamp. Numbers compare as doubles. JSON and arrays compare by
// their serialized bytes. UUIDs, dates and text compare as strings.
int PFakeBackendDetail::compareCells(ColumnType type, const QJsonValue &a, const QJsonValue &b)
{
    switch (type) {
    case ColumnType::timestamp: {
        const std::optional<PUtcTimestamp> left = PUtcTimestamp::parse(a.toString());
        const std::optional<PUtcTimestamp> right = PUtcTimestamp::parse(b.toString());
        return order(left.value_or(PUtcTimestamp()), right.value_or(PUtcTimestamp()));
    }
    case ColumnType::integer:
    case ColumnType::numeric:
        return order(a.toDouble(), b.toDouble());
    case ColumnType::boolean:
        return order(a.toBool(), b.toBool());
    case ColumnType::json:
    case ColumnType::textArray:
        return order(QJsonDocument::fromVariant(a.toVariant()).toJson(), QJsonDocument::fromVariant(b.toVariant()).toJson());
    default:
        return order(a.toString(), b.toString());
    }
}

// Evaluates a filter with SQL's three-valued logic, where nullopt stands for unknown. and and or
// stop at the first child that decides the result, and an unknown child makes the result unknown
// unless a later child decides it. So and(true, unknown) is unknown, while or(unknown, true) is
// true. Negation leaves unknown as it is.
std::optional<bool> PFakeBackendDetail::evaluate(const PRestQuery::Condition &condition, const QJsonObject &row,
                                                 const PFakeBackend::TableSpec &table)
{
    const auto negate = [&](std::optional<bool> result) {
        return condition.negated && result ? std::optional<bool>(!*result) : result;
    };
    if (condition.kind != PRestQuery::Condition::Kind::Leaf) {
        const bool all = condition.kind == PRestQuery::Condition::Kind::And;
        std::optional<bool> result = all;
        for (const PRestQuery::Condition &child : condition.children) {
            const std::optional<bool> value = evaluate(child, row, table);
            if (value && *value != all)
                return negate(!all);
            if (!value)
                result = std::nullopt;
        }
        return negate(result);
    }

    // The column is looked up only when a row is evaluated, and a column the table lacks fails
    // with 42703.
    const Column *column = table.column(condition.column);
    if (!column)
        throw databaseFailure(QStringLiteral("42703"),
                              QStringLiteral("column %1.%2 does not exist").arg(table.name, condition.column), true);
    const QJsonValue value = row.value(condition.column);
    const bool isNull = value.isNull() || value.isUndefined();
    // is null and is unknown both test for null. is true and is false never match a null cell, so
    // this operator always gives a definite answer.
    if (condition.op == QLatin1String("is")) {
        if (condition.value == QLatin1String("null"))
            return negate(isNull);
        if (condition.value == QLatin1String("unknown"))
            return negate(isNull);
        return negate(!isNull && value.toBool() == (condition.value == QLatin1String("true")));
    }
    if (condition.op == QLatin1String("in")) {
        // The candidates are parsed before the null check, so a malformed value fails even when
        // the row's cell is null.
        QList<QJsonValue> candidates;
        for (const QString &text : condition.values)
            candidates.append(literal(column->type, text));
        if (isNull)
            return std::nullopt;
        const bool found = std::any_of(candidates.begin(), candidates.end(), [&](const QJsonValue &candidate) {
            return compareCells(column->type, value, candidate) == 0;
        });
        return negate(found);
    }
    // A null cell makes like and ilike unknown. ilike adds case-insensitive matching.
    if (condition.op == QLatin1String("like") || condition.op == QLatin1String("ilike")) {
        if (isNull)
            return std::nullopt;
        const QRegularExpression pattern(likePattern(condition.value),
                                         condition.op == QLatin1String("ilike") ? QRegularExpression::CaseInsensitiveOption
                                                                                : QRegularExpression::NoPatternOption);
        return negate(pattern.match(value.toString()).hasMatch());
    }
    // As with in, the literal is parsed before the null check, so a bad value always fails with
    // the type's invalid-input error.
    const QJsonValue expected = literal(column->type, condition.value);
    if (isNull)
        return std::nullopt;
    const int compared = compareCells(column->type, value, expected);
    if (condition.op == QLatin1String("eq"))
        return negate(compared == 0);
    if (condition.op == QLatin1String("neq"))
        return negate(compared != 0);
    if (condition.op == QLatin1String("gt"))
        return negate(compared > 0);
    if (condition.op == QLatin1String("gte"))
        return negate(compared >= 0);
    if (condition.op == QLatin1String("lt"))
        return negate(compared < 0);
    // Any operator not matched above is read as lte.
    return negate(compared <= 0);
}

// Filters the rows, keeping only those whose every condition is definitely true, then sorts them
// stably by the order terms and cuts out the page. Order columns are checked before sorting, so an
// unknown one fails with 42703 even when no rows are left. maxRows caps the page size.
QList<QJsonObject> PFakeBackendDetail::shaped(QList<QJsonObject> rows, const Query &query,
                                              const PFakeBackend::TableSpec &table, std::optional<qint64> maxRows)
{
    QList<QJsonObject> result;
    for (const QJsonObject &row : rows) {
        bool passes = true;
        for (const PRestQuery::Condition &condition : query.filters)
            passes = passes && evaluate(condition, row, table) == std::optional<bool>(true);
        if (passes)
            result.append(row);
    }
    for (const PRestQuery::OrderTerm &term : query.order) {
        if (!table.column(term.column))
            throw databaseFailure(QStringLiteral("42703"),
                                  QStringLiteral("column %1.%2 does not exist").arg(table.name, term.column), true);
    }
    std::stable_sort(result.begin(), result.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        for (const PRestQuery::OrderTerm &term : query.order) {
            const QJsonValue left = a.value(term.column);
            const QJsonValue right = b.value(term.column);
            const bool leftNull = left.isNull() || left.isUndefined();
            const bool rightNull = right.isNull() || right.isUndefined();
            // Without an explicit choice, nulls come last when ascending and first when
            // descending. If only the left cell is null, it sorts first exactly when nullsFirst is
            // set.
            const bool nullsFirst = term.nullsFirst.value_or(term.descending);
            if (leftNull || rightNull) {
                if (leftNull && rightNull)
                    continue;
                return leftNull == nullsFirst;
            }
            const int compared = compareCells(table.column(term.column)->type, left, right);
            if (compared != 0)
                return term.descending ? compared > 0 : compared < 0;
        }
        // Rows ordered by the leading key of a descending index are read along that index: ties come in the
        // order of its further keys.
        const QStringList &index = table.descendingIndex;
        // The tie-break applies only when the first order term is the index's leading column,
        // descending. Further index columns then compare descending as well.
        if (index.isEmpty() || query.order.isEmpty() || query.order.first().column != index.first() || !query.order.first().descending)
            return false;
        for (const QString &column : index.mid(1)) {
            const int compared = compareCells(table.column(column)->type, a.value(column), b.value(column));
            if (compared != 0)
                return compared > 0;
        }
        return false;
    });
    // An offset past the end leaves an empty page. With limit 50 and maxRows 20 the page holds 20
    // rows, and with no limit it also holds 20. Without either, -1 makes mid return the rest.
    const qint64 offset = std::min<qint64>(query.offset.value_or(0), result.size());
    std::optional<qint64> limit = query.limit;
    if (maxRows)
        limit = std::min<qint64>(limit.value_or(*maxRows), *maxRows);
    return result.mid(offset, limit ? qsizetype(*limit) : -1);
}

// With no select, the whole row is returned. A star copies every cell. A named column is checked
// against the table and inserted under its alias when one is given.
QJsonObject PFakeBackendDetail::projected(const QJsonObject &row, const Query &query, const PFakeBackend::TableSpec &table)
{
    if (query.select.isEmpty())
        return row;
    QJsonObject result;
    for (const PRestQuery::SelectItem &item : query.select) {
        if (item.star) {
            for (auto it = row.begin(); it != row.end(); ++it)
                result.insert(it.key(), it.value());
            continue;
        }
        if (!table.column(item.column))
            throw databaseFailure(QStringLiteral("42703"),
                                  QStringLiteral("column %1.%2 does not exist").arg(table.name, item.column), true);
        result.insert(item.alias.isEmpty() ? item.column : item.alias, row.value(item.column));
    }
    return result;
}

// ---- policies and constraints

bool PFakeBackend::ownsRestaurant(const QString &restaurantId, const Caller &caller) const
{
    // Scans every restaurant, regardless of policy, for one with this id owned by the calling
    // user. Callers that are not users never own one.
    if (!caller.isUser())
        return false;
    const QList<QJsonObject> &restaurants = m_tables[QStringLiteral("restaurants")];
    return std::any_of(restaurants.begin(), restaurants.end(), [&](const QJsonObject &row) {
        return row.value(QStringLiteral("id")).toString() == restaurantId
               && row.value(QStringLiteral("owner_id")).toString() == caller.userId;
    });
}

// Applies the table's read policy to one row. Tables with restaurant access fall through to
// ownership of the row's restaurant_id.
bool PFakeBackend::visibleTo(const TableSpec &table, const QJsonObject &row, const Caller &caller) const
{
    switch (table.access) {
    case TableSpec::Access::everyone:
        return true;
    case TableSpec::Access::owner:
        return caller.isUser() && row.value(QStringLiteral("owner_id")).toString() == caller.userId;
    case TableSpec::Access::user:
        return caller.isUser() && row.value(QStringLiteral("user_id")).toString() == caller.userId;
    case TableSpec::Access::restaurant:
        break;
    }
    return ownsRestaurant(row.value(QStringLiteral("restaurant_id")).toString(), caller);
}

// Checks a new or changed row in this order: policy (42501), not-null (23502), length (23514),
// then unique (23505). replacing is the index of the row being overwritten, so the row does not
// clash with its own earlier version.
void PFakeBackend::checkRow(const TableSpec &table, const QJsonObject &row, const Caller &caller, int replacing) const
{
    bool allowed = visibleTo(table, row, caller);
    // The selected restaurant must be one of the owner's own.
    if (table.name == QLatin1String("user_settings")) {
        // A null selection is allowed. Any other selection must name a restaurant the caller owns.
        const QJsonValue selected = row.value(QStringLiteral("selected_restaurant_id"));
        allowed = allowed && (selected.isNull() || ownsRestaurant(selected.toString(), caller));
    }
    if (!allowed)
        throw databaseFailure(QStringLiteral("42501"),
                              QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table.name),
                              caller.isUser());
    // The key is always required, so a user_settings row without user_id fails with 23502.
    const QStringList required = QStringList(table.notNull) << table.key;
    for (const QString &name : required) {
        if (row.value(name).isNull() || row.value(name).isUndefined())
            throw databaseFailure(QStringLiteral("23502"),
                                  QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                                      .arg(name, table.name),
                                  true);
    }
    for (auto it = table.maxLength.begin(); it != table.maxLength.end(); ++it) {
        // toString gives empty text for non-string cells, so only text values can exceed a length
        // limit.
        if (row.value(it.key()).toString().size() > it.value().second)
            throw databaseFailure(QStringLiteral("23514"),
                                  QStringLiteral("new row for relation \"%1\" violates check constraint \"%2\"")
                                      .arg(table.name, it.value().first),
                                  true);
    }
    QList<TableSpec::Unique> unique = table.unique;
    // The key always acts as a unique constraint named after the table with _pkey. A partial
    // constraint is skipped when the new row's flag is not true, and existing rows whose flag is
    // not true are skipped too. Cells are compared as JSON values.
    unique.prepend({table.name + QStringLiteral("_pkey"), {table.key}, {}});
    const QList<QJsonObject> &rows = m_tables[table.name];
    for (const TableSpec::Unique &constraint : unique) {
        if (!constraint.onlyWhereTrue.isEmpty() && !row.value(constraint.onlyWhereTrue).toBool())
            continue;
        for (int i = 0; i < rows.size(); ++i) {
            if (i == replacing || (!constraint.onlyWhereTrue.isEmpty() && !rows.at(i).value(constraint.onlyWhereTrue).toBool()))
                continue;
            const bool same = std::all_of(constraint.columns.begin(), constraint.columns.end(),
                                          [&](const QString &name) { return rows.at(i).value(name) == row.value(name); });
            // The local backend names the constraint only (no details with the key's values).
            if (same)
                throw databaseFailure(QStringLiteral("23505"),
                                      QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(constraint.name),
                                      true);
        }
    }
}

// Builds a complete row from defaults and then applies the given fields, converted by stored. No
// policy or constraint is checked here; callers run checkRow. restUpdate and updateRow also call
// this only to convert values, which still calls nextTimestamp and, for app_versions, advances
// m_nextVersionId.
QJsonObject PFakeBackend::newRow(const TableSpec &table, const QJsonObject &fields)
{
    // One timestamp serves every timestamp column, so created_at and updated_at start out equal.
    const QString time = nextTimestamp();
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    QJsonObject row;
    for (const Column &column : table.columns) {
        QJsonValue value = QJsonValue::Null;
        if (column.name == QLatin1String("id"))
            value = column.type == ColumnType::integer ? QJsonValue(m_nextVersionId++) : QJsonValue(uuid());
        else if (column.name == QLatin1String("qr_code_token"))
            value = uuid();
        else if (column.type == ColumnType::timestamp)
            value = time;
        else if (column.type == ColumnType::textArray || column.name == QLatin1String("topics")
                 || column.name == QLatin1String("highlights"))
            value = QJsonArray();
        else if (column.name == QLatin1String("design") || column.name == QLatin1String("filters"))
            value = QJsonObject();
        row.insert(column.name, value);
    }
    // Table-specific defaults overwrite the generic nulls before the caller's fields are applied.
    // A caller's field therefore always wins.
    if (table.name == QLatin1String("restaurant_qr_designs")) {
        row.insert(QStringLiteral("name"), QStringLiteral("QR design"));
        row.insert(QStringLiteral("is_default"), false);
    } else if (table.name == QLatin1String("user_settings")) {
        row.insert(QStringLiteral("language"), QStringLiteral("en-US"));
        row.insert(QStringLiteral("newsletter_subscribed"), false);
        row.insert(QStringLiteral("email_weekly_summary"), true);
        row.insert(QStringLiteral("email_critical_alerts"), true);
        row.insert(QStringLiteral("weekly_summary_weekday"), QStringLiteral("monday"));
        row.insert(QStringLiteral("weekly_summary_time_minutes"), 540);
        row.insert(QStringLiteral("critical_rating_threshold"), 2);
    } else if (table.name == QLatin1String("app_urls")) {
        row.insert(QStringLiteral("is_active"), true);
    } else if (table.name == QLatin1String("app_versions")) {
        row.insert(QStringLiteral("is_public"), false);
    }
    // A field naming no column fails with PGRST204 at 400.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const Column *column = table.column(it.key());
        if (!column)
            throw gatewayFailure(400, QStringLiteral("PGRST204"),
                                 QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(it.key(), table.name));
        row.insert(it.key(), stored(*column, it.value()));
    }
    return row;
}

// Removes the row at index and applies what the schema's foreign keys would do. Deleting a
// restaurant deletes its tables, QR designs, filter presets, feedbacks and summaries, clears it as
// a selection in user settings and drops theme cache entries keyed under its id. Deleting a table
// clears table_id in its feedbacks. The index must be valid in the table's current list.
void PFakeBackend::removeRowAt(const TableSpec &table, int index)
{
    const QJsonObject row = m_tables[table.name].takeAt(index);
    const QString id = row.value(QStringLiteral("id")).toString();
    if (table.name == QLatin1String("restaurants")) {
        for (const QString &child : {QStringLiteral("restaurant_tables"), QStringLiteral("restaurant_qr_designs"),
                                     QStringLiteral("restaurant_feedback_filter_presets"), QStringLiteral("feedbacks"),
                                     QStringLiteral("ai_summaries")}) {
            QList<QJsonObject> &rows = m_tables[child];
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [&](const QJsonObject &candidate) {
                                          return candidate.value(QStringLiteral("restaurant_id")).toString() == id;
                                      }),
                       rows.end());
        }
        // The foreign key sets the selection to null with an update, which touches the row's updated_at.
        for (QJsonObject &settings : m_tables[QStringLiteral("user_settings")]) {
            if (settings.value(QStringLiteral("selected_restaurant_id")).toString() == id) {
                settings.insert(QStringLiteral("selected_restaurant_id"), QJsonValue::Null);
                settings.insert(QStringLiteral("updated_at"), nextTimestamp());
            }
        }
        // Theme cache keys start with the restaurant id and a slash, so only entries of the
        // deleted restaurant are erased.
        for (auto it = m_themeCache.begin(); it != m_themeCache.end();) {
            it = it.key().startsWith(id + QLatin1Char('/')) ? m_themeCache.erase(it) : std::next(it);
        }
    } else if (table.name == QLatin1String("restaurant_tables")) {
        for (QJsonObject &feedback : m_tables[QStringLiteral("feedbacks")]) {
            if (feedback.value(QStringLiteral("table_id")).toString() == id)
                feedback.insert(QStringLiteral("table_id"), QJsonValue::Null);
        }
    }
}

// Gives, in ascending order, the indexes of rows the caller may see that pass every filter. The
// indexes point into m_tables and stay valid only while no row is added or removed.
QList<int> PFakeBackend::matching(const TableSpec &table, const Query &query, const Caller &caller) const
{
    QList<int> indexes;
    const QList<QJsonObject> &rows = m_tables[table.name];
    for (int i = 0; i < rows.size(); ++i) {
        if (!visibleTo(table, rows.at(i), caller))
            continue;
        bool passes = true;
        for (const PRestQuery::Condition &condition : query.filters)
            passes = passes && evaluate(condition, rows.at(i), table) == std::optional<bool>(true);
        if (passes)
            indexes.append(i);
    }
    return indexes;
}

// ---- the REST requests

namespace {

// The written rows as the answer: the selected columns of each, or the single object asked for.
// Throws PGRST116 when a single object was asked and the rows are not one.
PScriptedReply rowsAnswer(int status, const QList<QJsonObject> &rows, const Query &query,
                          const PFakeBackend::TableSpec &table, bool single, PHeaderList headers = {})
{
    // The failure carries 406 and says how many rows there were.
    if (single && rows.size() != 1)
        throw gatewayFailure(406, QStringLiteral("PGRST116"),
                             QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                             QStringLiteral("The result contains %1 rows").arg(rows.size()));
    if (single) {
        // The object media type is added, and the headers are set on the reply after it is built.
        headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/vnd.pgrst.object+json; charset=utf-8"));
        PScriptedReply reply = jsonReply(status, projected(rows.first(), query, table));
        reply.headers = headers;
        return reply;
    }
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(projected(row, query, table));
    return jsonReply(status, array, std::move(headers));
}

// Code 42501 becomes 401 for anonymous callers and 403 for signed-in ones.
PFakeBackend::Failure permissionDenied(const QString &table, bool signedIn)
{
    return databaseFailure(QStringLiteral("42501"), QStringLiteral("permission denied for table %1").arg(table), signedIn);
}

} // namespace

// Routes one REST request on a table. Unknown tables get 404 with PGRST205, and an invalid token
// gets 401 with PGRST301. HEAD is served by restRead. Only m_tables is restored after a failure;
// m_nextVersionId and the theme cache keep any change made before the failure.
PScriptedReply PFakeBackend::handleRest(const PRecordedRequest &request, const QString &tableName)
{
    const TableSpec *table = TableSpec::find(tableName);
    if (!table)
        return restError(404, QStringLiteral("PGRST205"),
                         QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName));
    const Caller caller = callerOf(request);
    if (caller.kind == Caller::Kind::invalid)
        return restError(401, QStringLiteral("PGRST301"), QStringLiteral("Invalid JWT"));
    const QByteArray method = request.method.toUpper();
    // A write that fails leaves the tables as they were, as the rolled-back transaction does.
    const QHash<QString, QList<QJsonObject>> before = m_tables;
    try {
        if (method == "GET" || method == "HEAD")
            return restRead(request, *table, caller);
        if (method == "POST")
            return restInsert(request, *table, caller);
        if (method == "PATCH")
            return restUpdate(request, *table, caller);
        if (method == "DELETE")
            return restDelete(request, *table, caller);
        return restError(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(method)));
    } catch (const Failure &failure) {
        m_tables = before;
        return failureReply(failure);
    }
}

// Anonymous callers may read only tables open to everyone.
PScriptedReply PFakeBackend::restRead(const PRecordedRequest &request, const TableSpec &table, const Caller &caller)
{
    Query query = Query::parse(request.query);
    if (table.access != TableSpec::Access::everyone && !caller.isUser())
        throw permissionDenied(table.name, false);
    const QByteArray range = request.header("Range");
    // Range counts only when the query has neither limit nor offset. "items=10-19" gives offset 10
    // and limit 10, while "5-" gives offset 5 with no limit. Any other form fails with 416.
    if (!range.isEmpty() && !query.limit && !query.offset) {
        static const QRegularExpression rangePattern(QStringLiteral("^(?:items=)?(\\d+)-(\\d*)$"));
        const QRegularExpressionMatch match = rangePattern.match(QString::fromLatin1(range.trimmed()));
        if (!match.hasMatch())
            throw gatewayFailure(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"));
        query.offset = match.captured(1).toLongLong();
        if (!match.captured(2).isEmpty())
            query.limit = match.captured(2).toLongLong() - *query.offset + 1;
    }
    // Visible rows are gathered without filters here, because shaped applies the filters, the
    // order and the paging.
    QList<QJsonObject> visible;
    for (int index : matching(table, Query{}, caller))
        visible.append(m_tables[table.name].at(index));
    const QList<QJsonObject> rows = shaped(visible, query, table, m_maxRows > 0 ? std::optional<qint64>(m_maxRows) : std::nullopt);
    std::optional<qint64> total;
    // The total counts every filtered row, with neither the page nor maxRows applied.
    if (wantsCount(request)) {
        Query unpaged = query;
        unpaged.limit.reset();
        unpaged.offset.reset();
        total = shaped(visible, unpaged, table, std::nullopt).size();
    }
    PHeaderList headers{qMakePair(QByteArray("Content-Range"), contentRange(query.offset.value_or(0), rows.size(), total))};
    // HEAD still checks for a single object, but answers with headers only.
    if (request.method.toUpper() == "HEAD") {
        if (wantsObject(request) && rows.size() != 1)
            throw gatewayFailure(406, QStringLiteral("PGRST116"),
                                 QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                                 QStringLiteral("The result contains %1 rows").arg(rows.size()));
        PScriptedReply reply = emptyReply(200);
        reply.headers = headers;
        return reply;
    }
    return rowsAnswer(200, rows, query, table, wantsObject(request), headers);
}

// Anonymous callers, and tables without client writes, get permission denied.
PScriptedReply PFakeBackend::restInsert(const PRecordedRequest &request, const TableSpec &table, const Caller &caller)
{
    const Query query = Query::parse(request.query);
    if (!caller.isUser() || !table.clientWrites)
        throw permissionDenied(table.name, caller.isUser());
    // An empty body inserts one row of pure defaults. Array elements that are not objects become
    // empty objects.
    const QJsonDocument document = request.body.trimmed().isEmpty() ? QJsonDocument(QJsonObject()) : request.json();
    if (document.isNull())
        throw gatewayFailure(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    QList<QJsonObject> incoming;
    if (document.isArray()) {
        for (const QJsonValue &value : document.array())
            incoming.append(value.toObject());
    } else {
        incoming.append(document.object());
    }
    const QByteArray prefer = request.header("Prefer");
    const bool merge = prefer.contains("resolution=merge-duplicates");
    const bool ignore = prefer.contains("resolution=ignore-duplicates");
    // Conflicts are matched on the on_conflict columns, or else on the key. Because the candidate
    // is built first with a fresh id, a key conflict can only match when the body supplies the
    // key.
    const QStringList conflictColumns = query.onConflict.isEmpty() ? QStringList{table.key} : query.onConflict;

    QList<QJsonObject> written;
    int inserted = 0;
    QList<QJsonObject> &rows = m_tables[table.name];
    for (const QJsonObject &values : incoming) {
        const QJsonObject candidate = newRow(table, values);
        int existing = -1;
        if (merge || ignore) {
            // The loop does not stop at the first match, so the last matching row is the one used.
            // Rows written earlier in the same request count as existing.
            for (int i = 0; i < rows.size(); ++i) {
                const bool same = std::all_of(conflictColumns.begin(), conflictColumns.end(), [&](const QString &name) {
                    return rows.at(i).value(name) == candidate.value(name);
                });
                if (same)
                    existing = i;
            }
        }
        if (existing >= 0 && ignore)
            continue;
        if (existing >= 0) {
            // The existing row must be visible to the caller, or the merge fails with 42501.
            if (!visibleTo(table, rows.at(existing), caller))
                throw databaseFailure(QStringLiteral("42501"),
                                      QStringLiteral("new row violates row-level security policy (USING expression) for table \"%1\"")
                                          .arg(table.name),
                                      true);
            QJsonObject row = rows.at(existing);
            // Only the keys the body sent are copied, in their converted form from the candidate,
            // so the existing id and timestamps stay.
            for (auto it = values.begin(); it != values.end(); ++it)
                row.insert(it.key(), candidate.value(it.key()));
            if (table.touchesUpdatedAt)
                row.insert(QStringLiteral("updated_at"), nextTimestamp());
            checkRow(table, row, caller, existing);
            rows[existing] = row;
            written.append(row);
        } else {
            checkRow(table, candidate, caller);
            rows.append(candidate);
            written.append(candidate);
            ++inserted;
        }
    }
    // An upsert or ignore that inserted nothing answers 200, for example when every row merged
    // into an existing one. Anything else answers 201.
    const int status = (merge || ignore) && inserted == 0 && !incoming.isEmpty() ? 200 : 201;
    PHeaderList headers{qMakePair(QByteArray("Content-Range"),
                                  "*/" + (wantsCount(request) ? QByteArray::number(written.size()) : QByteArray("*")))};
    if (!wantsRepresentation(request)) {
        // rowsAnswer is called here only to throw PGRST116, and its reply is discarded. The throw
        // reaches handleRest, which rolls the insert back.
        if (wantsObject(request) && written.size() != 1)
            rowsAnswer(status, written, query, table, true);
        PScriptedReply reply = emptyReply(status);
        reply.headers = headers;
        return reply;
    }
    return rowsAnswer(status, written, query, table, wantsObject(request), headers);
}

// The same refusal as insert, and a request with no filter fails with 21000 at 400.
PScriptedReply PFakeBackend::restUpdate(const PRecordedRequest &request, const TableSpec &table, const Caller &caller)
{
    const Query query = Query::parse(request.query);
    if (!caller.isUser() || !table.clientWrites)
        throw permissionDenied(table.name, caller.isUser());
    if (!query.hasFilters())
        throw gatewayFailure(400, QStringLiteral("21000"), QStringLiteral("UPDATE requires a WHERE clause"));
    const QJsonObject values = request.json().object();
    // Converting the body once means an unknown column fails with PGRST204 even when no row
    // matches.
    const QJsonObject normalized = newRow(table, values);
    QList<QJsonObject> written;
    QList<QJsonObject> &rows = m_tables[table.name];
    // Each matching row gets the sent keys, a fresh updated_at where the table keeps one, and a
    // full check. Rows are replaced in place, so the remaining indexes stay valid.
    for (int index : matching(table, query, caller)) {
        QJsonObject row = rows.at(index);
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), normalized.value(it.key()));
        if (table.touchesUpdatedAt)
            row.insert(QStringLiteral("updated_at"), nextTimestamp());
        checkRow(table, row, caller, index);
        rows[index] = row;
        written.append(row);
    }
    PHeaderList headers{qMakePair(QByteArray("Content-Range"),
                                  "*/" + (wantsCount(request) ? QByteArray::number(written.size()) : QByteArray("*")))};
    if (!wantsRepresentation(request)) {
        if (wantsObject(request) && written.size() != 1)
            rowsAnswer(200, written, query, table, true);
        // Without a representation, an update answers 204, even when it matched no row.
        PScriptedReply reply = emptyReply(204);
        reply.headers = headers;
        return reply;
    }
    return rowsAnswer(200, written, query, table, wantsObject(request), headers);
}

// Deletes need clientDeletes and at least one filter.
PScriptedReply PFakeBackend::restDelete(const PRecordedRequest &request, const TableSpec &table, const Caller &caller)
{
    const Query query = Query::parse(request.query);
    if (!caller.isUser() || !table.clientDeletes)
        throw permissionDenied(table.name, caller.isUser());
    if (!query.hasFilters())
        throw gatewayFailure(400, QStringLiteral("21000"), QStringLiteral("DELETE requires a WHERE clause"));
    QList<int> indexes = matching(table, query, caller);
    QList<QJsonObject> deleted;
    // Removing from the highest index down keeps the lower indexes valid. Prepending then gives
    // the deleted rows in table order.
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    for (int index : indexes) {
        deleted.prepend(m_tables[table.name].at(index));
        // removeRowAt also removes or changes dependent rows, which are not listed in the answer.
        removeRowAt(table, index);
    }
    PHeaderList headers{qMakePair(QByteArray("Content-Range"),
                                  "*/" + (wantsCount(request) ? QByteArray::number(deleted.size()) : QByteArray("*")))};
    if (!wantsRepresentation(request)) {
        if (wantsObject(request) && deleted.size() != 1)
            rowsAnswer(200, deleted, query, table, true);
        PScriptedReply reply = emptyReply(204);
        reply.headers = headers;
        return reply;
    }
    return rowsAnswer(200, deleted, query, table, wantsObject(request), headers);
}

// ---- rows past the policies

QJsonObject PFakeBackend::insertRow(const QString &tableName, const QJsonObject &fields)
{
    // Adds a row past the policies and the constraints. An unknown table or a bad field stops the
    // test run with qFatal.
    const TableSpec *table = TableSpec::find(tableName);
    if (!table)
        qFatal("PFakeBackend::insertRow: no table %s", qPrintable(tableName));
    QJsonObject row;
    try {
        row = newRow(*table, fields);
    } catch (const Failure &failure) {
        qFatal("PFakeBackend::insertRow(%s): %s", qPrintable(tableName),
               QJsonDocument(failure.body).toJson(QJsonDocument::Compact).constData());
    }
    m_tables[tableName].append(row);
    return row;
}

QList<QJsonObject> PFakeBackend::insertRows(const QString &table, const QJsonArray &rows)
{
    // Each element goes through insertRow, so non-object elements insert rows of defaults.
    QList<QJsonObject> stored;
    for (const QJsonValue &row : rows)
        stored.append(insertRow(table, row.toObject()));
    return stored;
}

// An empty column returns every row. Otherwise cells must equal value as JSON, so the string "5"
// does not match the number 5. An unknown table gives an empty list.
QList<QJsonObject> PFakeBackend::rows(const QString &table, const QString &column, const QJsonValue &value) const
{
    QList<QJsonObject> result;
    for (const QJsonObject &row : m_tables.value(table)) {
        if (column.isEmpty() || row.value(column) == value)
            result.append(row);
    }
    return result;
}

std::optional<QJsonObject> PFakeBackend::row(const QString &tableName, const QString &id) const
{
    const TableSpec *table = TableSpec::find(tableName);
    if (!table)
        return std::nullopt;
    for (const QJsonObject &candidate : m_tables.value(tableName)) {
        // The key is compared as text, so the integer id 3 of an app version matches "3".
        if (candidate.value(table->key).toVariant().toString() == id)
            return candidate;
    }
    return std::nullopt;
}

// Changes the sent fields of the row with this key, bypassing policies and constraints and leaving
// updated_at untouched. A bad field throws Failure out of this method. Returns false when the
// table or the row does not exist.
bool PFakeBackend::updateRow(const QString &tableName, const QString &id, const QJsonObject &fields)
{
    const TableSpec *table = TableSpec::find(tableName);
    if (!table)
        return false;
    for (QJsonObject &candidate : m_tables[tableName]) {
        if (candidate.value(table->key).toVariant().toString() != id)
            continue;
        const QJsonObject normalized = newRow(*table, fields);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            candidate.insert(it.key(), normalized.value(it.key()));
        return true;
    }
    return false;
}

// Removes the first row with this key, with the foreign-key effects of removeRowAt and without any
// policy. Returns false when the table or the row does not exist.
bool PFakeBackend::deleteRow(const QString &tableName, const QString &id)
{
    const TableSpec *table = TableSpec::find(tableName);
    if (!table)
        return false;
    const QList<QJsonObject> &rows = m_tables[tableName];
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).value(table->key).toVariant().toString() == id) {
            removeRowAt(*table, i);
            return true;
        }
    }
    return false;
}
