/*
 * Checks and applies the POST bodies of the /_dev test hooks. handle checks path and method and
 * dispatches to one writer per hook; each writer first validates the whole body through the small
 * readers in the anonymous namespace, which throw PHookError, and only then writes to the database
 * inside one connection.transaction call, or queues a scripted answer on m_script. handle turns a
 * PHookError into its own status and a PPgError into 503, 409 or 400, so every failure answers
 * JSON with a "message". The row writers answer 201 with the inserted rows as the database
 * returned them.
 */
#include "test_hooks.h"

#include "database.h"
#include "function_script.h"
#include "function_service.h"
#include "pg_error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <cmath>

namespace {

// Per-call caps: rows in an explicit insert body, rows asked of the generator, and the hold-back
// of a scripted answer in milliseconds (two minutes).
constexpr int maxRowsPerCall = 10000;
constexpr qint64 maxGeneratedRows = 1000000;
constexpr qint64 maxDelayMs = 120000;

// Thrown by the readers and writers below and caught only in handle, which answers with this
// status and message.
class PHookError
{
public:
    PHookError(int status, QString message)
        : status(status), message(std::move(message))
    {
    }
    int status;
    QString message;
};

PHookError badInput(const QString& message)
{
    return PHookError(400, message);
}

// A parse error becomes a 400 naming Qt's reason and the byte offset; a document that is not an
// array is returned as its object.
QJsonValue parseJson(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw badInput(QStringLiteral("the body is not JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (document.isArray())
        return document.array();
    return document.object();
}

// The rows of a body that is one row object or an array of them.
QJsonArray rowsOf(const QByteArray& body)
{
    // A single object is wrapped into a one-element array so callers always loop over rows; an
    // empty array is refused here, so each insert writes at least one row.
    const QJsonValue value = parseJson(body);
    const QJsonArray rows = value.isArray() ? value.toArray() : QJsonArray{value};
    if (rows.isEmpty())
        throw badInput(QStringLiteral("no rows given"));
    if (rows.size() > maxRowsPerCall)
        throw badInput(QStringLiteral("at most %1 rows per call").arg(maxRowsPerCall));
    // All entries are checked before any is read as a row, so row numbers in later errors count
    // from 0 over an all-object list.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows.at(i).isObject())
            throw badInput(QStringLiteral("row %1 is not an object").arg(i));
    }
    return rows;
}

// Example: where(2, "rating") gives row 2: "rating" with the key in quotes, the prefix of every
// per-row message.
QString where(qsizetype row, const QString& key)
{
    return QStringLiteral("row %1: \"%2\"").arg(row).arg(key);
}

// Stops at the first key not in known, matched exactly with case, and lists all known keys in the
// message.
void requireKnownKeys(const QJsonObject& row, const QStringList& known, qsizetype index)
{
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (!known.contains(it.key()))
            throw badInput(QStringLiteral("row %1: unknown key \"%2\" (known: %3)").arg(index).arg(it.key(), known.join(QStringLiteral(", "))));
    }
}

// Every optional reader treats a missing key and JSON null alike.
bool isAbsent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// Absent gives a null QVariant, which reaches the SQL as null; a number or any other non-text
// value is refused rather than converted.
QVariant optionalText(const QJsonObject& row, const QString& key, qsizetype index)
{
    const QJsonValue value = row.value(key);
    if (isAbsent(value))
        return {};
    if (!value.isString())
        throw badInput(where(index, key) + QStringLiteral(" must be text or null"));
    return value.toString();
}

// QUuid::fromString gives a null uuid for text it cannot parse, so such text is refused; the text
// itself, not a normalised form, is passed on.
QVariant optionalUuid(const QJsonObject& row, const QString& key, qsizetype index)
{
    const QVariant text = optionalText(row, key, index);
    if (!text.isNull() && QUuid::fromString(text.toString()).isNull())
        throw badInput(where(index, key) + QStringLiteral(" must be a uuid"));
    return text;
}

QString requiredUuid(const QJsonObject& row, const QString& key, qsizetype index)
{
    const QVariant text = optionalUuid(row, key, index);
    if (text.isNull())
        throw badInput(where(index, key) + QStringLiteral(" is required"));
    return text.toString();
}

// JSON numbers arrive as doubles, so a whole number is one equal to its truncation: 3.0 passes,
// while 3.5, NaN and infinity fail. Bounds are compared as doubles before the cast, and *target is
// left untouched on failure.
bool readInteger(const QJsonValue& value, qint64 minimum, qint64 maximum, qint64* target)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < double(minimum) || number > double(maximum))
        return false;
    *target = qint64(number);
    return true;
}

// Example: a rating of 5 gives 5; a rating of 6 or the text "5" gives 400 with "must be a whole
// number from 1 to 5".
QVariant optionalInteger(const QJsonObject& row, const QString& key, qint64 minimum, qint64 maximum, qsizetype index)
{
    const QJsonValue value = row.value(key);
    if (isAbsent(value))
        return {};
    qint64 number = 0;
    if (!readInteger(value, minimum, maximum, &number))
        throw badInput(where(index, key) + QStringLiteral(" must be a whole number from %1 to %2").arg(minimum).arg(maximum));
    return number;
}

// The JSON text of any single value (QJsonDocument writes only arrays and objects).
QByteArray jsonText(const QJsonValue& value)
{
    // Wraps the value in a one-element array and cuts the brackets: the text a gives ["a"] and
    // then "a" with its quotes, and 12 gives 12.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// Any JSON value as jsonb text; absent gives the fallback, null gives SQL null.
QVariant anyJson(const QJsonObject& row, const QString& key, const QVariant& fallback)
{
    // insertSummaries passes "[]" as the fallback, so a missing topics key becomes an empty jsonb
    // array while an explicit null stays null.
    const QJsonValue value = row.value(key);
    if (value.isUndefined())
        return fallback;
    if (value.isNull())
        return {};
    return jsonText(value);
}

// A list of texts as a JSON array text (for text[]); absent or null gives an empty list.
QByteArray textList(const QJsonObject& row, const QString& key, qsizetype index)
{
    // The compact array text, such as ["a","b"], is unpacked into a text[] by
    // jsonb_array_elements_text in the insert.
    const QJsonValue value = row.value(key);
    if (isAbsent(value))
        return "[]";
    if (!value.isArray())
        throw badInput(where(index, key) + QStringLiteral(" must be a list of texts"));
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            throw badInput(where(index, key) + QStringLiteral(" must be a list of texts"));
    }
    return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
}

// Turns a missing restaurant into a 400 naming the row or key given as context, before the insert
// can fail on it.
void requireRestaurant(PPgConnection& connection, const QString& restaurantId, const QString& context)
{
    if (connection.exec("select 1 from public.restaurants where id = $1::uuid", {restaurantId}).rowCount() == 0)
        throw badInput(context + QStringLiteral(": no restaurant has the id %1").arg(restaurantId));
}

// Joins the row_to_json texts without parsing them again, so the answer is a JSON array of the
// inserted rows in input order.
PServerResponse rowsAnswer(const QStringList& rows)
{
    return PServerResponse::json(201, "[" + rows.join(QLatin1Char(',')).toUtf8() + "]");
}

}

PTestHooks::PTestHooks(const PDatabase& database, PFunctionScript& script)
    : m_database(database)
    , m_script(script)
{
}

PServerResponse PTestHooks::handle(const PServerRequest& request) const
{
    const QString path = request.path;
    static const QString functionsPrefix = QStringLiteral("/_dev/functions/");
    // Paths are checked before the method, so a GET to a hook path gets 405 while a GET to any
    // other /_dev path gets 404.
    const bool known = path == QLatin1String("/_dev/feedback") || path == QLatin1String("/_dev/feedback/generate")
        || path == QLatin1String("/_dev/ai_summaries")
        || (path.startsWith(functionsPrefix) && path.endsWith(QLatin1String("/next")));
    if (!known)
        return PServerResponse::json(404, QJsonObject{{QStringLiteral("message"), QStringLiteral("no test hook at %1").arg(path)}});
    if (request.method != "POST")
        return PServerResponse::json(405, QJsonObject{{QStringLiteral("message"), QStringLiteral("test hooks take POST")}});
    try {
        if (path == QLatin1String("/_dev/feedback"))
            return insertFeedback(request.body);
        if (path == QLatin1String("/_dev/feedback/generate"))
            return generateFeedback(request.body);
        if (path == QLatin1String("/_dev/ai_summaries"))
            return insertSummaries(request.body);
        // Cuts the prefix and the five characters of "/next": "/_dev/functions/send/next" gives
        // "send".
        const QString name = path.mid(functionsPrefix.size(), path.size() - functionsPrefix.size() - 5);
        return scriptFunction(name, request.body);
    } catch (const PHookError& error) {
        return PServerResponse::json(error.status, QJsonObject{{QStringLiteral("message"), error.message}});
    } catch (const PPgError& error) {
        // An unavailable database gives 503. SQL state 23505, a unique violation such as a
        // repeated id, gives 409, and any other database error gives 400 with the detail appended
        // in parentheses and the state in "code".
        if (error.isUnavailable())
            return PServerResponse::json(503, QJsonObject{{QStringLiteral("message"), QStringLiteral("Database is not available")}});
        const int status = error.sqlState() == QLatin1String("23505") ? 409 : 400;
        QString message = error.message();
        if (!error.detail().isEmpty())
            message += QStringLiteral(" (") + error.detail() + QLatin1Char(')');
        return PServerResponse::json(status, QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("code"), error.sqlState()}});
    }
}

// Works in two passes: every row is checked first, so a bad row 7 fails before the database is
// touched; only then are all rows inserted in one transaction call, with the restaurant and table
// of each row checked there.
PServerResponse PTestHooks::insertFeedback(const QByteArray& body) const
{
    static const QStringList keys = {QStringLiteral("id"),      QStringLiteral("restaurant_id"), QStringLiteral("table_id"),
                                     QStringLiteral("rating"),  QStringLiteral("comment"),       QStringLiteral("ip_hash"),
                                     QStringLiteral("tags"),    QStringLiteral("negative_tags"), QStringLiteral("ai_analysis"),
                                     QStringLiteral("created_at")};
    const QJsonArray rows = rowsOf(body);
    struct Row
    {
        QList<QVariant> values;
        QString restaurantId;
        QVariant tableId;
    };
    QList<Row> checked;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        requireKnownKeys(row, keys, i);
        Row entry;
        entry.restaurantId = requiredUuid(row, QStringLiteral("restaurant_id"), i);
        entry.tableId = optionalUuid(row, QStringLiteral("table_id"), i);
        // rating goes through the optional reader but is required, so absence, null and
        // out-of-range values give 400 with different messages.
        const QVariant rating = optionalInteger(row, QStringLiteral("rating"), 1, 5, i);
        if (rating.isNull())
            throw badInput(where(i, QStringLiteral("rating")) + QStringLiteral(" is required"));
        // The order of these values is the $1..$10 of the insert below; changing one means
        // changing the other.
        entry.values = {optionalUuid(row, QStringLiteral("id"), i),
                        entry.restaurantId,
                        entry.tableId,
                        rating,
                        optionalText(row, QStringLiteral("comment"), i),
                        optionalText(row, QStringLiteral("ip_hash"), i),
                        textList(row, QStringLiteral("tags"), i),
                        textList(row, QStringLiteral("negative_tags"), i),
                        anyJson(row, QStringLiteral("ai_analysis"), QVariant()),
                        optionalText(row, QStringLiteral("created_at"), i)};
        checked.append(entry);
    }

    QStringList inserted;
    PPgConnection& connection = m_database.connection();
    connection.transaction([&] {
        for (qsizetype i = 0; i < checked.size(); ++i) {
            const Row& row = checked.at(i);
            requireRestaurant(connection, row.restaurantId, QStringLiteral("row %1").arg(i));
            // The table must belong to this row's restaurant, checked with both ids, not merely
            // exist.
            if (!row.tableId.isNull()
                && connection.exec("select 1 from public.restaurant_tables where id = $1::uuid and restaurant_id = $2::uuid",
                                   {row.tableId, row.restaurantId}).rowCount() == 0)
                throw badInput(QStringLiteral("row %1: the restaurant has no table %2").arg(i).arg(row.tableId.toString()));
            // A missing id or created_at arrives as null and falls back to gen_random_uuid() or
            // now() through coalesce.
            const PPgResult result = connection.exec(
                "insert into public.feedbacks (id, restaurant_id, table_id, rating, comment, ip_hash, tags, negative_tags, "
                "ai_analysis, created_at) values (coalesce($1::uuid, gen_random_uuid()), $2::uuid, $3::uuid, $4::smallint, $5, $6, "
                "array(select jsonb_array_elements_text($7::jsonb)), array(select jsonb_array_elements_text($8::jsonb)), "
                "$9::jsonb, coalesce($10::timestamptz, now())) returning row_to_json(feedbacks)::text",
                row.values);
            inserted.append(result.text(0, 0));
        }
    });
    return rowsAnswer(inserted);
}

// Takes one object with restaurantId and count required and since, until and seed optional; the
// rows themselves are made by the database function.
PServerResponse PTestHooks::generateFeedback(const QByteArray& body) const
{
    const QJsonValue parsed = parseJson(body);
    if (!parsed.isObject())
        throw badInput(QStringLiteral("the body must be an object {restaurantId, count, since, until, seed}"));
    const QJsonObject request = parsed.toObject();
    static const QStringList keys = {QStringLiteral("restaurantId"), QStringLiteral("count"), QStringLiteral("since"),
                                     QStringLiteral("until"), QStringLiteral("seed")};
    for (auto it = request.constBegin(); it != request.constEnd(); ++it) {
        if (!keys.contains(it.key()))
            throw badInput(QStringLiteral("unknown key \"%1\" (known: %2)").arg(it.key(), keys.join(QStringLiteral(", "))));
    }
    const QString restaurantId = request.value(QLatin1String("restaurantId")).toString();
    if (QUuid::fromString(restaurantId).isNull())
        throw badInput(QStringLiteral("\"restaurantId\" must be a restaurant id"));
    qint64 count = 0;
    if (!readInteger(request.value(QLatin1String("count")), 1, maxGeneratedRows, &count))
        throw badInput(QStringLiteral("\"count\" must be a whole number from 1 to %1").arg(maxGeneratedRows));
    qint64 seed = 0;
    // The seed is bounded to plus or minus 2^53, the range a JSON double holds exactly; an absent
    // seed stays 0 and is echoed back as such.
    if (!isAbsent(request.value(QLatin1String("seed")))
        && !readInteger(request.value(QLatin1String("seed")), -(qint64(1) << 53), qint64(1) << 53, &seed))
        throw badInput(QStringLiteral("\"seed\" must be a whole number"));
    const auto readTime = [&request](const char* key, const QDateTime& fallback) {
        const QJsonValue value = request.value(QLatin1String(key));
        if (isAbsent(value))
            return fallback;
        // Requires a date and a time: a bare date parses but has no "T" and is refused. Text
        // without an offset is read as local time, and every value is converted to UTC.
        const QDateTime time = value.isString() ? QDateTime::fromString(value.toString(), Qt::ISODateWithMs) : QDateTime();
        if (!time.isValid() || !value.toString().contains(QLatin1Char('T')))
            throw badInput(QStringLiteral("\"%1\" must be an ISO-8601 date and time").arg(QLatin1String(key)));
        return time.toUTC();
    };
    // until defaults to now and since to 90 days before until, so an empty window can only come
    // from explicit values, which the next check refuses.
    const QDateTime until = readTime("until", QDateTime::currentDateTimeUtc());
    const QDateTime since = readTime("since", until.addDays(-90));
    if (since >= until)
        throw badInput(QStringLiteral("\"since\" must lie before \"until\""));

    qint64 inserted = 0;
    PPgConnection& connection = m_database.connection();
    connection.transaction([&] {
        // Committed for good before the vacuum below: only then can it mark the new rows visible to everyone.
        connection.exec("set local synchronous_commit = on");
        requireRestaurant(connection, restaurantId, QStringLiteral("\"restaurantId\""));
        const PPgResult result = connection.exec("select devserver.generate_feedback($1::uuid, $2::int, $3::timestamptz, $4::timestamptz, $5::bigint)",
                                                 {restaurantId, count, since.toString(Qt::ISODateWithMs),
                                                  until.toString(Qt::ISODateWithMs), seed});
        // The function's single result cell is read as the number of inserted rows.
        inserted = result.bytes(0, 0).toLongLong();
    });
    // Fresh statistics and visibility for the reads that follow, as a long-running database would have.
    connection.exec("VACUUM (ANALYZE) public.feedbacks");
    // Numbers go out as JSON doubles, which is why seed was bounded to 2^53.
    return PServerResponse::json(201, QJsonObject{{QStringLiteral("restaurantId"), restaurantId},
                                                  {QStringLiteral("inserted"), double(inserted)},
                                                  {QStringLiteral("since"), since.toString(Qt::ISODateWithMs)},
                                                  {QStringLiteral("until"), until.toString(Qt::ISODateWithMs)},
                                                  {QStringLiteral("seed"), double(seed)}});
}

// Same two-pass shape as insertFeedback, but each checked values list is passed straight as the
// parameters, so its append order must stay $1..$11.
PServerResponse PTestHooks::insertSummaries(const QByteArray& body) const
{
    static const QStringList keys = {QStringLiteral("id"),           QStringLiteral("restaurant_id"), QStringLiteral("period_type"),
                                     QStringLiteral("period_start"), QStringLiteral("period_end"),    QStringLiteral("summary_text"),
                                     QStringLiteral("topics"),       QStringLiteral("highlights"),    QStringLiteral("avg_rating"),
                                     QStringLiteral("feedback_count"), QStringLiteral("created_at")};
    const QJsonArray rows = rowsOf(body);
    QList<QList<QVariant>> checked;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        requireKnownKeys(row, keys, i);
        const QString restaurantId = requiredUuid(row, QStringLiteral("restaurant_id"), i);
        const QVariant periodType = optionalText(row, QStringLiteral("period_type"), i);
        // period_type must be non-empty text; any such text is accepted.
        if (periodType.isNull() || periodType.toString().isEmpty())
            throw badInput(where(i, QStringLiteral("period_type")) + QStringLiteral(" must be a non-empty text"));
        QList<QVariant> values{optionalUuid(row, QStringLiteral("id"), i), restaurantId, periodType};
        // Both period dates are required and must parse as YYYY-MM-DD; the text, not the parsed
        // date, is passed on.
        for (const QString& key : {QStringLiteral("period_start"), QStringLiteral("period_end")}) {
            const QVariant date = optionalText(row, key, i);
            if (date.isNull() || !QDate::fromString(date.toString(), Qt::ISODate).isValid())
                throw badInput(where(i, key) + QStringLiteral(" must be a date (YYYY-MM-DD)"));
            values.append(date);
        }
        values.append(optionalText(row, QStringLiteral("summary_text"), i));
        values.append(anyJson(row, QStringLiteral("topics"), QByteArray("[]")));
        values.append(anyJson(row, QStringLiteral("highlights"), QByteArray("[]")));
        const QJsonValue average = row.value(QLatin1String("avg_rating"));
        // Any JSON number from 0 to 5 inclusive passes, fractions included such as 4.25; it is
        // cast to numeric in the insert.
        if (!isAbsent(average) && (!average.isDouble() || average.toDouble() < 0 || average.toDouble() > 5))
            throw badInput(where(i, QStringLiteral("avg_rating")) + QStringLiteral(" must be a number from 0 to 5 or null"));
        values.append(isAbsent(average) ? QVariant() : QVariant(average.toDouble()));
        values.append(optionalInteger(row, QStringLiteral("feedback_count"), 0, 100000000, i));
        values.append(optionalText(row, QStringLiteral("created_at"), i));
        checked.append(values);
    }

    QStringList inserted;
    PPgConnection& connection = m_database.connection();
    connection.transaction([&] {
        for (qsizetype i = 0; i < checked.size(); ++i) {
            // Index 1 of each values list holds the restaurant id, as built above.
            requireRestaurant(connection, checked.at(i).at(1).toString(), QStringLiteral("row %1").arg(i));
            const PPgResult result = connection.exec(
                "insert into public.ai_summaries (id, restaurant_id, period_type, period_start, period_end, summary_text, topics, "
                "highlights, avg_rating, feedback_count, created_at) values (coalesce($1::uuid, gen_random_uuid()), $2::uuid, $3, "
                "$4::date, $5::date, $6, $7::jsonb, $8::jsonb, $9::numeric, $10::integer, coalesce($11::timestamptz, now())) "
                "returning row_to_json(ai_summaries)::text",
                checked.at(i));
            inserted.append(result.text(0, 0));
        }
    });
    return rowsAnswer(inserted);
}

// Builds one answer from {status, body, delayMs}, queues it on m_script under the function's name
// and reports how many answers are now pending for that name.
PServerResponse PTestHooks::scriptFunction(const QString& name, const QByteArray& body) const
{
    // The name must be one of PFunctionService::names(); the 404 message lists them all.
    if (!PFunctionService::names().contains(name))
        throw PHookError(404, QStringLiteral("no function is called \"%1\" (known: %2)")
                                  .arg(name, PFunctionService::names().join(QStringLiteral(", "))));
    // An empty or blank body means all defaults: status 200, no delay and no body.
    const QJsonValue parsed = body.trimmed().isEmpty() ? QJsonValue(QJsonObject()) : parseJson(body);
    if (!parsed.isObject())
        throw badInput(QStringLiteral("the body must be an object {status, body, delayMs}"));
    const QJsonObject request = parsed.toObject();
    for (auto it = request.constBegin(); it != request.constEnd(); ++it) {
        if (it.key() != QLatin1String("status") && it.key() != QLatin1String("body") && it.key() != QLatin1String("delayMs"))
            throw badInput(QStringLiteral("unknown key \"%1\" (known: status, body, delayMs)").arg(it.key()));
    }
    qint64 status = 200;
    // Only 200 to 599 is accepted, so no informational status can be scripted.
    if (!isAbsent(request.value(QLatin1String("status"))) && !readInteger(request.value(QLatin1String("status")), 200, 599, &status))
        throw badInput(QStringLiteral("\"status\" must be a whole number from 200 to 599"));
    qint64 delay = 0;
    if (!isAbsent(request.value(QLatin1String("delayMs")))
        && !readInteger(request.value(QLatin1String("delayMs")), 0, maxDelayMs, &delay))
        throw badInput(QStringLiteral("\"delayMs\" must be a whole number from 0 to %1").arg(maxDelayMs));

    PServerResponse answer;
    answer.status = int(status);
    answer.delayMs = int(delay);
    const QJsonValue answerBody = request.value(QLatin1String("body"));
    if (answerBody.isString()) {
        // A text is sent as it is (also an empty or a non-JSON body).
        answer.body = answerBody.toString().toUtf8();
        answer.setHeader("Content-Type", "text/plain; charset=utf-8");
    } else if (!answerBody.isUndefined()) {
        answer.body = jsonText(answerBody);
        answer.setHeader("Content-Type", "application/json");
    }
    // m_script is held by non-const reference, so this const method can still queue answers on it.
    m_script.enqueue(name, answer);
    return PServerResponse::json(201, QJsonObject{{QStringLiteral("function"), name},
                                                  {QStringLiteral("pending"), m_script.pending(name)}});
}
