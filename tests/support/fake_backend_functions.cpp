// The RPC functions and the edge functions of the fake backend, as the local backend's SQL functions
// and function service answer.

#include "tests/support/fake_backend_detail.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace PFakeBackendDetail;

namespace {

// The arguments of an RPC function, the first `required` of them without a default.
struct RpcSignature
{
    QString name;
    // The declared names in order; a call may pass any subset that includes the required ones, and
    // nothing else.
    QStringList arguments;
    // How many leading names must be given: 1 means only the first.
    int required;
};

// The functions handleRpc knows; a call matches by name and argument keys, so an undeclared
// argument turns the call into a 404 like an unknown function.
const QList<RpcSignature> &rpcSignatures()
{
    // upsert_restaurant_qr_design requires its first four arguments and may leave out p_is_default
    // and p_reuse_default_when_missing; feedback_feed_page needs only p_restaurant_id.
    static const QList<RpcSignature> signatures{
        {QStringLiteral("feedback_feed_page"),
         {QStringLiteral("p_restaurant_id"), QStringLiteral("p_category"), QStringLiteral("p_polarity_scope"),
          QStringLiteral("p_rating"), QStringLiteral("p_table_id"), QStringLiteral("p_since"),
          QStringLiteral("p_cursor_created_at"), QStringLiteral("p_cursor_id"), QStringLiteral("p_limit")},
         1},
        {QStringLiteral("create_restaurant_tables_bulk"), {QStringLiteral("p_restaurant_id"), QStringLiteral("p_labels")}, 2},
        {QStringLiteral("upsert_restaurant_qr_design"),
         {QStringLiteral("p_restaurant_id"), QStringLiteral("p_design_id"), QStringLiteral("p_name"), QStringLiteral("p_design"),
          QStringLiteral("p_is_default"), QStringLiteral("p_reuse_default_when_missing")},
         4},
        {QStringLiteral("delete_restaurant_qr_design"), {QStringLiteral("p_restaurant_id"), QStringLiteral("p_design_id")}, 2},
        {QStringLiteral("delete_restaurant_with_billing_reconcile"), {QStringLiteral("p_restaurant_id")}, 1},
    };
    return signatures;
}

// An argument of a uuid type: null, or a valid id (lower case); anything else fails as the cast does.
std::optional<QString> uuidArgument(const QJsonObject &arguments, const QString &name)
{
    const QJsonValue value = arguments.value(name);
    // A missing key reads as undefined and an explicit JSON null as null; both mean no value.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // A number becomes its text, e.g. 5 becomes "5", which then fails the length check below.
    const QString text = value.isString() ? value.toString() : QString::number(value.toDouble());
    // Besides QUuid accepting it, the text must be exactly 36 characters, which rejects the braced
    // form.
    if (text.size() != 36 || QUuid::fromString(text).isNull())
        throw databaseFailure(QStringLiteral("22P02"), QStringLiteral("invalid input syntax for type uuid: \"%1\"").arg(text), true);
    // Lower-cased, so an id sent in upper-case hex compares equal as a string to its lower-case
    // form.
    return text.toLower();
}

std::optional<PUtcTimestamp> timeArgument(const QJsonObject &arguments, const QString &name)
{
    const QJsonValue value = arguments.value(name);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // A non-string value reads as an empty string here; a value that does not parse fails with
    // SQLSTATE 22007 quoting it.
    const std::optional<PUtcTimestamp> time = PUtcTimestamp::parse(value.toString());
    if (!time)
        throw databaseFailure(QStringLiteral("22007"),
                              QStringLiteral("invalid input syntax for type timestamp with time zone: \"%1\"").arg(value.toString()),
                              true);
    return time;
}

// The rows a set-returning function answers, with the range they are of its result.
PScriptedReply rowsOfCall(const QJsonArray &rows, qint64 first)
{
    // The range covers rows first to first + size − 1 with no total: three rows at offset 20 cover
    // 20 to 22.
    return jsonReply(200, rows, {qMakePair(QByteArray("Content-Range"), contentRange(first, rows.size(), std::nullopt))});
}

std::optional<QString> textArgument(const QJsonObject &arguments, const QString &name)
{
    const QJsonValue value = arguments.value(name);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // Null and absent give nullopt and numbers become their text, with no further check.
    return value.isString() ? value.toString() : QString::number(value.toDouble());
}

// Thrown by the edge-function handlers and their helpers; handleFunction turns it into {"error":
// message} with this status.
class FunctionError
{
public:
    int status;
    QString message;
};

// A function's string argument: empty when absent or null, a 400 when of another kind.
QString stringArgument(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    // Absent and null both give "", so callers cannot tell them from an empty string.
    if (value.isUndefined() || value.isNull())
        return {};
    // A number, bool, array or object is a 400 naming the key, e.g. "\"period\" must be a string".
    if (!value.isString())
        throw FunctionError{400, QStringLiteral("\"%1\" must be a string").arg(key)};
    return value.toString();
}

// The analysis evidence for the category, trimmed, or else the trimmed comment, so a feedback
// flagged only by a tag still yields its comment; both empty give "".
QString evidenceQuote(const QJsonObject &feedback, const QString &category)
{
    // Each missing level of the path reads as an empty object, so rows without ai_analysis end in
    // an empty evidence.
    const QString evidence = feedback.value(QStringLiteral("ai_analysis"))
                                 .toObject()
                                 .value(QStringLiteral("categories"))
                                 .toObject()
                                 .value(category)
                                 .toObject()
                                 .value(QStringLiteral("evidence"))
                                 .toString()
                                 .trimmed();
    return evidence.isEmpty() ? feedback.value(QStringLiteral("comment")).toString().trimmed() : evidence;
}

bool contains(const QJsonValue &array, const QString &text)
{
    // A non-array value, including a missing key, reads as an empty array and contains nothing.
    return array.toArray().contains(QJsonValue(text));
}

QJsonObject categoryAnalysis(const QJsonObject &feedback, const QString &category)
{
    // Empty when the analysis, its categories or that category is missing.
    return feedback.value(QStringLiteral("ai_analysis")).toObject().value(QStringLiteral("categories")).toObject().value(category).toObject();
}

bool mentioned(const QJsonObject &feedback, const QString &category)
{
    // Only a JSON true counts; a missing or false "mentioned" is no mention.
    return categoryAnalysis(feedback, category).value(QStringLiteral("mentioned")) == QJsonValue(true);
}

QString twoDecimals(double value)
{
    // 4.5 becomes "4.50", 4 becomes "4.00".
    return QString::number(value, 'f', 2);
}

} // namespace

// ---- shared rules

const QStringList &PFakeBackendDetail::categories()
{
    // buildSummary keeps this order among topics with equal mention counts, and issueTheme's error
    // message lists them the same way.
    static const QStringList list{QStringLiteral("food"), QStringLiteral("drinks"), QStringLiteral("service"),
                                  QStringLiteral("atmosphere"), QStringLiteral("value")};
    return list;
}

QString PFakeBackendDetail::categoryLabel(const QString &category)
{
    if (!categories().contains(category))
        return category;
    // "atmosphere" becomes "Atmosphere"; categories outside the list come back unchanged.
    return category.left(1).toUpper() + category.mid(1);
}

bool PFakeBackendDetail::hasIssueSignal(const QJsonObject &feedback, const QString &category)
{
    // A negative tag alone is enough, whatever the analysis says.
    if (contains(feedback.value(QStringLiteral("negative_tags")), category))
        return true;
    const QString polarity = categoryAnalysis(feedback, category).value(QStringLiteral("polarity")).toString();
    // From the analysis, the category needs a true mention with polarity negative or mixed; a
    // positive mention, or a polarity without mentioned true, is no issue.
    return mentioned(feedback, category) && (polarity == QLatin1String("negative") || polarity == QLatin1String("mixed"));
}

bool PFakeBackendDetail::hasCategorySignal(const QJsonObject &feedback, const QString &category)
{
    // Any one of three suffices: a tag, a negative tag or a true mention of any polarity.
    return contains(feedback.value(QStringLiteral("tags")), category)
           || contains(feedback.value(QStringLiteral("negative_tags")), category) || mentioned(feedback, category);
}

std::optional<PUtcTimestamp> PFakeBackendDetail::createdAt(const QJsonObject &row)
{
    return PUtcTimestamp::parse(row.value(QStringLiteral("created_at")).toString());
}

bool PFakeBackendDetail::newerFirst(const QJsonObject &a, const QJsonObject &b)
{
    // Rows without a parseable created_at fall back to a default timestamp.
    const PUtcTimestamp left = createdAt(a).value_or(PUtcTimestamp());
    const PUtcTimestamp right = createdAt(b).value_or(PUtcTimestamp());
    // Later created_at first; at equal times the greater id as text comes first, the order
    // feedbackFeedPage's cursor walks.
    if (left != right)
        return left > right;
    return a.value(QStringLiteral("id")).toString() > b.value(QStringLiteral("id")).toString();
}

// ---- RPC

PScriptedReply PFakeBackend::handleRpc(const PRecordedRequest &request, const QString &name)
{
    // Checks run in order: an invalid token 401 (PGRST301), a body that is not an object 400, no
    // matching signature 404, then a caller who is not a user 42501. An anonymous call to an
    // unknown function therefore gets the 404.
    const Caller caller = callerOf(request);
    if (caller.kind == Caller::Kind::invalid)
        return restError(401, QStringLiteral("PGRST301"), QStringLiteral("Invalid JWT"));
    // A blank body counts as an empty argument object, which only matches a function with no
    // required arguments.
    const QJsonDocument document = request.body.trimmed().isEmpty() ? QJsonDocument(QJsonObject()) : request.json();
    if (!document.isObject())
        return restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    const QJsonObject arguments = document.object();
    const QStringList given = arguments.keys();
    // A match needs the same name, every given key declared, and all `required` leading arguments
    // given: feedback_feed_page with only {"p_limit": 5} lacks p_restaurant_id and gets a 404.
    const auto signature = std::find_if(rpcSignatures().begin(), rpcSignatures().end(), [&](const RpcSignature &candidate) {
        if (candidate.name != name)
            return false;
        for (const QString &key : given) {
            if (!candidate.arguments.contains(key))
                return false;
        }
        for (int i = 0; i < candidate.required; ++i) {
            if (!given.contains(candidate.arguments.at(i)))
                return false;
        }
        return true;
    });
    if (signature == rpcSignatures().end()) {
        // The message lists the given keys in QJsonObject's sorted order, e.g. "with parameters
        // p_foo, p_restaurant_id", or "without parameters" for {}.
        const QString parameters = given.isEmpty() ? QStringLiteral("without parameters")
                                                   : QStringLiteral("with parameters ") + given.join(QStringLiteral(", "));
        return restError(404, QStringLiteral("PGRST202"),
                         QStringLiteral("Could not find the function public.%1 %2 in the schema cache").arg(name, parameters));
    }
    if (!caller.isUser())
        return failureReply(databaseFailure(QStringLiteral("42501"), QStringLiteral("permission denied for function %1").arg(name), false));

    // A snapshot of every table; any Failure below restores it, so a call applies completely or
    // not at all: a bulk insert failing on its tenth row leaves none of the first nine.
    const QHash<QString, QList<QJsonObject>> before = m_tables;
    try {
        // The function's page is then filtered, ordered and paged once more by the request's query
        // string, capped by m_maxRows when positive, and projected, the same way a table read is
        // shaped.
        if (name == QLatin1String("feedback_feed_page")) {
            const QJsonArray page = feedbackFeedPage(arguments, caller);
            QList<QJsonObject> rows;
            for (const QJsonValue &row : page)
                rows.append(row.toObject());
            const Query query = Query::parse(request.query);
            const TableSpec &feedbacks = *TableSpec::find(QStringLiteral("feedbacks"));
            const QList<QJsonObject> result = shaped(rows, query, feedbacks, m_maxRows > 0 ? std::optional<qint64>(m_maxRows) : std::nullopt);
            QJsonArray array;
            for (const QJsonObject &row : result)
                array.append(projected(row, query, feedbacks));
            // The range starts at the query's offset, or 0 without one.
            return rowsOfCall(array, query.offset.value_or(0));
        }
        if (name == QLatin1String("create_restaurant_tables_bulk"))
            return rowsOfCall(createTablesBulk(arguments, caller), 0);
        if (name == QLatin1String("upsert_restaurant_qr_design"))
            return jsonReply(200, upsertDesign(arguments, caller),
                             {qMakePair(QByteArray("Content-Range"), contentRange(0, 1, std::nullopt))});
        if (name == QLatin1String("delete_restaurant_qr_design")) {
            // 204 with no body, whether or not a design was removed.
            deleteDesign(arguments, caller);
            return emptyReply(204);
        }
        // The only name left is delete_restaurant_with_billing_reconcile; a null id or a
        // restaurant of another owner both fail with P0001.
        const std::optional<QString> id = uuidArgument(arguments, QStringLiteral("p_restaurant_id"));
        const QList<QJsonObject> &restaurants = m_tables[QStringLiteral("restaurants")];
        const auto found = std::find_if(restaurants.begin(), restaurants.end(), [&](const QJsonObject &row) {
            return id && row.value(QStringLiteral("id")).toString() == *id
                   && row.value(QStringLiteral("owner_id")).toString() == caller.userId;
        });
        if (found == restaurants.end())
            throw databaseFailure(QStringLiteral("P0001"), QStringLiteral("Restaurant not found"), true);
        // Still inside the try, so a Failure from the deletion rolls back too.
        deleteRestaurant(*id);
        return emptyReply(204);
    } catch (const Failure &failure) {
        m_tables = before;
        return failureReply(failure);
    }
}

// All arguments are read and validated before any row, so a bad scope, category, uuid or time
// fails even when nothing would match; the filters then combine with AND.
QJsonArray PFakeBackend::feedbackFeedPage(const QJsonObject &arguments, const Caller &caller) const
{
    // Defaults to "all", which keeps every row passing the other filters.
    const QString scope = textArgument(arguments, QStringLiteral("p_polarity_scope")).value_or(QStringLiteral("all"));
    static const QStringList scopes{QStringLiteral("all"), QStringLiteral("positiveOnly"), QStringLiteral("neutralOnly"),
                                    QStringLiteral("negativeOnly"), QStringLiteral("issueEvidence")};
    if (!scopes.contains(scope))
        throw databaseFailure(QStringLiteral("22023"), QStringLiteral("unknown polarity scope \"%1\"").arg(scope), true);
    const std::optional<QString> category = textArgument(arguments, QStringLiteral("p_category"));
    // Null or absent means no category filter; anything outside categories() is 22023.
    if (category && !categories().contains(*category))
        throw databaseFailure(QStringLiteral("22023"), QStringLiteral("unknown category \"%1\"").arg(*category), true);
    const std::optional<QString> restaurantId = uuidArgument(arguments, QStringLiteral("p_restaurant_id"));
    const std::optional<QString> tableId = uuidArgument(arguments, QStringLiteral("p_table_id"));
    const std::optional<QString> cursorId = uuidArgument(arguments, QStringLiteral("p_cursor_id"));
    const std::optional<PUtcTimestamp> since = timeArgument(arguments, QStringLiteral("p_since"));
    const std::optional<PUtcTimestamp> cursor = timeArgument(arguments, QStringLiteral("p_cursor_created_at"));
    const QJsonValue rating = arguments.value(QStringLiteral("p_rating"));
    const QJsonValue limitValue = arguments.value(QStringLiteral("p_limit"));
    // Only a JSON number sets the limit, else 20; the result is clamped to 1..100, so 0 gives 1
    // and 250 gives 100.
    const qint64 limit = std::clamp<qint64>(limitValue.isDouble() ? limitValue.toInteger() : 20, 1, 100);

    QList<QJsonObject> rows;
    const TableSpec &feedbacks = *TableSpec::find(QStringLiteral("feedbacks"));
    for (const QJsonObject &row : m_tables.value(QStringLiteral("feedbacks"))) {
        // Without p_restaurant_id no row matches and the page is empty; visibleTo keeps rows the
        // caller's policy hides out.
        if (!restaurantId || row.value(QStringLiteral("restaurant_id")).toString() != *restaurantId
            || !visibleTo(feedbacks, row, caller))
            continue;
        const PUtcTimestamp created = createdAt(row).value_or(PUtcTimestamp());
        const int stars = row.value(QStringLiteral("rating")).toInt();
        if (category && !hasCategorySignal(row, *category))
            continue;
        // Applies only when p_rating is a number; a string or null leaves all ratings in.
        if (rating.isDouble() && stars != rating.toInt())
            continue;
        if (tableId && row.value(QStringLiteral("table_id")).toString() != *tableId)
            continue;
        // Inclusive: a row created exactly at since stays.
        if (since && created < *since)
            continue;
        if (cursor) {
            // Keyset paging in newerFirst order: with a cursor id a row passes when older than the
            // cursor, or equally old with a smaller id; without one, only strictly older rows.
            // Passing a page's last row as cursor gives the next page without repeats.
            const bool before = cursorId ? (created < *cursor
                                            || (created == *cursor && row.value(QStringLiteral("id")).toString() < *cursorId))
                                         : created < *cursor;
            if (!before)
                continue;
        }
        // positiveOnly keeps ratings 4–5, neutralOnly 3, negativeOnly 1–2; issueEvidence ignores
        // the rating and asks hasIssueSignal for the given category, or without one for any
        // category.
        bool inScope = true;
        if (scope == QLatin1String("positiveOnly"))
            inScope = stars >= 4;
        else if (scope == QLatin1String("neutralOnly"))
            inScope = stars == 3;
        else if (scope == QLatin1String("negativeOnly"))
            inScope = stars <= 2;
        else if (scope == QLatin1String("issueEvidence"))
            inScope = category ? hasIssueSignal(row, *category)
                               : std::any_of(categories().begin(), categories().end(),
                                             [&](const QString &each) { return hasIssueSignal(row, each); });
        if (inScope)
            rows.append(row);
    }
    // Sorted after filtering, so the limit keeps the newest rows; a limit past the end keeps them
    // all.
    std::sort(rows.begin(), rows.end(), newerFirst);
    QJsonArray page;
    for (const QJsonObject &row : rows.mid(0, limit))
        page.append(row);
    return page;
}

// Each label becomes a row through newRow and checkRow, so the table's policy and constraints
// apply per row; a Failure midway leaves earlier rows behind until handleRpc restores its
// snapshot.
QJsonArray PFakeBackend::createTablesBulk(const QJsonObject &arguments, const Caller &caller)
{
    const QJsonArray labels = arguments.value(QStringLiteral("p_labels")).toArray();
    // More than 500 labels fail before any row is built; an absent p_labels reads as an empty
    // array.
    if (labels.size() > 500)
        throw databaseFailure(QStringLiteral("22023"), QStringLiteral("at most 500 tables can be created at once"), true);
    const std::optional<QString> restaurantId = uuidArgument(arguments, QStringLiteral("p_restaurant_id"));
    const TableSpec &tables = *TableSpec::find(QStringLiteral("restaurant_tables"));
    // One microsecond apart, so that ordering by created_at keeps the label order.
    const PUtcTimestamp base = now();
    // Moves m_clock to base plus one microsecond per label, just past the last created_at handed
    // out below.
    m_clock = base.microsecondsSinceEpoch() + labels.size();
    QJsonArray created;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // A null p_restaurant_id goes on as a null restaurant_id for checkRow to judge.
        QJsonObject fields{{QStringLiteral("restaurant_id"), restaurantId ? QJsonValue(*restaurantId) : QJsonValue()},
                           {QStringLiteral("label"), labels.at(i)},
                           {QStringLiteral("created_at"), timestampText(base + std::chrono::microseconds(i))}};
        const QJsonObject row = newRow(tables, fields);
        checkRow(tables, row, caller);
        // Appended before the next label is checked, so each later checkRow sees this call's
        // earlier rows in the table.
        m_tables[tables.name].append(row);
        created.append(row);
    }
    return created;
}

// Updates the design found by id, or on request the restaurant's default, or else inserts a new
// one; a true is_default clears the flag on the restaurant's other designs.
QJsonObject PFakeBackend::upsertDesign(const QJsonObject &arguments, const Caller &caller)
{
    const std::optional<QString> restaurantId = uuidArgument(arguments, QStringLiteral("p_restaurant_id"));
    // Absent, null and foreign restaurants all fail with 42501 before anything changes.
    if (!restaurantId || !ownsRestaurant(*restaurantId, caller))
        throw databaseFailure(QStringLiteral("42501"), QStringLiteral("restaurant not found for the current user"), true);
    QJsonValue design = arguments.value(QStringLiteral("p_design"));
    // Null or absent saves an empty object; an array, string or number fails with 22023.
    if (design.isNull() || design.isUndefined())
        design = QJsonObject();
    if (!design.isObject())
        throw databaseFailure(QStringLiteral("22023"), QStringLiteral("p_design must be a JSON object"), true);
    QJsonObject content = design.toObject();
    // An "id" key inside the content is dropped before saving.
    content.remove(QStringLiteral("id"));
    // A name that is blank after trimming, or absent, becomes "QR design"; otherwise the trimmed
    // name.
    const QString name = textArgument(arguments, QStringLiteral("p_name")).value_or(QString()).trimmed().isEmpty()
                             ? QStringLiteral("QR design")
                             : textArgument(arguments, QStringLiteral("p_name"))->trimmed();
    const std::optional<QString> designId = uuidArgument(arguments, QStringLiteral("p_design_id"));
    const QJsonValue isDefaultValue = arguments.value(QStringLiteral("p_is_default"));
    // Absent means true; null means unchanged, or false for a new design; any other value goes
    // through toBool, which reads non-bools as false.
    const std::optional<bool> isDefault = isDefaultValue.isUndefined() ? std::optional<bool>(true)
                                          : isDefaultValue.isNull()    ? std::nullopt
                                                                       : std::optional<bool>(isDefaultValue.toBool());

    QList<QJsonObject> &designs = m_tables[QStringLiteral("restaurant_qr_designs")];
    // The index of the first design of this restaurant passing the test, or -1; other restaurants'
    // designs never match.
    const auto indexWhere = [&](const std::function<bool(const QJsonObject &)> &test) {
        for (int i = 0; i < designs.size(); ++i) {
            if (designs.at(i).value(QStringLiteral("restaurant_id")).toString() == *restaurantId && test(designs.at(i)))
                return i;
        }
        return -1;
    };
    // A design id belonging to another restaurant finds nothing here and counts as missing.
    int index = designId ? indexWhere([&](const QJsonObject &row) { return row.value(QStringLiteral("id")).toString() == *designId; })
                         : -1;
    // With the reuse flag true, a missing or unknown design id falls back to the restaurant's
    // current default, which is then updated rather than a new row inserted.
    if (index < 0 && arguments.value(QStringLiteral("p_reuse_default_when_missing")).toBool())
        index = indexWhere([](const QJsonObject &row) { return row.value(QStringLiteral("is_default")).toBool(); });
    // Each demoted row gets a new updated_at; the row being saved is skipped by index and gets its
    // flag below.
    if (isDefault.value_or(false)) {
        for (int i = 0; i < designs.size(); ++i) {
            if (i != index && designs.at(i).value(QStringLiteral("restaurant_id")).toString() == *restaurantId
                && designs.at(i).value(QStringLiteral("is_default")).toBool()) {
                designs[i].insert(QStringLiteral("is_default"), false);
                designs[i].insert(QStringLiteral("updated_at"), nextTimestamp());
            }
        }
    }
    if (index < 0) {
        // New designs go through newRow only; is_default is false when the call passed null.
        const QJsonObject row = newRow(*TableSpec::find(QStringLiteral("restaurant_qr_designs")),
                                       {{QStringLiteral("restaurant_id"), *restaurantId},
                                        {QStringLiteral("name"), name},
                                        {QStringLiteral("design"), content},
                                        {QStringLiteral("is_default"), isDefault.value_or(false)}});
        designs.append(row);
        return row;
    }
    QJsonObject &row = designs[index];
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("design"), content);
    // A null p_is_default leaves an existing row's flag as it was.
    if (isDefault)
        row.insert(QStringLiteral("is_default"), *isDefault);
    // The id and restaurant stay; name, content and updated_at are replaced.
    row.insert(QStringLiteral("updated_at"), nextTimestamp());
    return row;
}

// Removes a design only when both its id and restaurant match; an unknown or null design id
// removes nothing and is no error.
void PFakeBackend::deleteDesign(const QJsonObject &arguments, const Caller &caller)
{
    const std::optional<QString> restaurantId = uuidArgument(arguments, QStringLiteral("p_restaurant_id"));
    const std::optional<QString> designId = uuidArgument(arguments, QStringLiteral("p_design_id"));
    // Ownership is checked first, so a foreign restaurant fails with 42501 even when the design id
    // matches nothing.
    if (!restaurantId || !ownsRestaurant(*restaurantId, caller))
        throw databaseFailure(QStringLiteral("42501"), QStringLiteral("restaurant not found for the current user"), true);
    QList<QJsonObject> &designs = m_tables[QStringLiteral("restaurant_qr_designs")];
    designs.erase(std::remove_if(designs.begin(), designs.end(),
                                 [&](const QJsonObject &row) {
                                     return designId && row.value(QStringLiteral("id")).toString() == *designId
                                            && row.value(QStringLiteral("restaurant_id")).toString() == *restaurantId;
                                 }),
                  designs.end());
}

// ---- edge functions

void PFakeBackend::scriptFunction(const QString &name, PScriptedReply reply)
{
    // Queued per name; each call takes the oldest reply, so replies scripted in a row are answered
    // in that order.
    m_scriptedFunctions[name].append(std::move(reply));
}

PScriptedReply PFakeBackend::handleFunction(const PRecordedRequest &request, const QString &name)
{
    // Checks run in order: an unknown name 404 even without a header, a missing Authorization
    // header 401, an invalid token 401, any method but POST 405. Scripted replies come only after
    // these and before the body is parsed.
    static const QStringList known{QStringLiteral("account-request-email-change"), QStringLiteral("account-verify-email-change"),
                                   QStringLiteral("account-complete-email-change"),
                                   QStringLiteral("account-request-account-deletion"),
                                   QStringLiteral("account-complete-account-deletion"), QStringLiteral("dashboard-issue-theme"),
                                   QStringLiteral("summary-generate-weekly-trigger")};
    if (!known.contains(name))
        return jsonReply(404, QJsonObject{{QStringLiteral("code"), QStringLiteral("NOT_FOUND")},
                                          {QStringLiteral("message"), QStringLiteral("Requested function was not found")}});
    if (request.header("Authorization").isEmpty())
        return jsonReply(401, QJsonObject{{QStringLiteral("code"), 401},
                                          {QStringLiteral("message"), QStringLiteral("Missing authorization header")}});
    const Caller caller = callerOf(request);
    if (caller.kind == Caller::Kind::invalid)
        return jsonReply(401, QJsonObject{{QStringLiteral("code"), 401}, {QStringLiteral("message"), QStringLiteral("Invalid JWT")}});
    if (request.method.toUpper() != "POST")
        return jsonReply(405, QJsonObject{{QStringLiteral("error"), QStringLiteral("Method not allowed")}});
    QList<PScriptedReply> &scripted = m_scriptedFunctions[name];
    // takeFirst removes the reply, so each scripted reply is answered once.
    if (!scripted.isEmpty())
        return scripted.takeFirst();
    const QJsonDocument document = request.body.trimmed().isEmpty() ? QJsonDocument(QJsonObject()) : request.json();
    if (!document.isObject())
        return jsonReply(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("Invalid JSON body")}});
    // The functions ask the auth service for the caller's user, which fails once the session is gone.
    if (caller.isUser() && !callerId(request))
        return jsonReply(401, QJsonObject{{QStringLiteral("error"), QStringLiteral("Session not found: sign in again")}});
    // issueTheme and weeklySummaryTrigger are handled here; the five account names fall through to
    // handleAccountFunction, which is called outside this try.
    try {
        if (name == QLatin1String("dashboard-issue-theme"))
            return issueTheme(document.object(), caller);
        if (name == QLatin1String("summary-generate-weekly-trigger"))
            return weeklySummaryTrigger(document.object(), caller);
    } catch (const FunctionError &error) {
        return jsonReply(error.status, QJsonObject{{QStringLiteral("error"), error.message}});
    }
    return handleAccountFunction(request, name);
}

namespace {

void requireUser(bool isUser)
{
    // Callers that are not signed-in users get 401 "Not authenticated".
    if (!isUser)
        throw FunctionError{401, QStringLiteral("Not authenticated")};
}

} // namespace

// Finds the most shared word among recent issue quotes for one restaurant and category and caches
// the headline and description per restaurant, period, category and fingerprint; new feedback does
// not change a cached answer until another fingerprint is sent.
PScriptedReply PFakeBackend::issueTheme(const QJsonObject &body, const Caller &caller)
{
    requireUser(caller.isUser());
    const QString period = stringArgument(body, QStringLiteral("period"));
    const QString category = stringArgument(body, QStringLiteral("category"));
    const QString fingerprint = stringArgument(body, QStringLiteral("fingerprint"));
    static const QStringList periods{QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly"),
                                     QStringLiteral("allTime")};
    // Period and category must match exactly; absent values read as "" and fail too, while an
    // empty fingerprint is allowed.
    if (!periods.contains(period))
        throw FunctionError{400, QStringLiteral("period must be one of daily, weekly, monthly, allTime")};
    if (!categories().contains(category))
        throw FunctionError{400, QStringLiteral("category must be one of food, drinks, service, atmosphere, value")};
    if (fingerprint.size() > 256)
        throw FunctionError{400, QStringLiteral("fingerprint must be at most 256 characters")};
    // Trimmed and lower-cased first, so an id with spaces and capitals is accepted; then it must
    // be 36 characters and parse as a uuid.
    const QString restaurantId = stringArgument(body, QStringLiteral("restaurantId")).trimmed().toLower();
    if (restaurantId.size() != 36 || QUuid::fromString(restaurantId).isNull())
        throw FunctionError{400, QStringLiteral("restaurantId must be a restaurant id")};
    // Another owner's restaurant answers 404, the same as one that does not exist.
    if (!ownsRestaurant(restaurantId, caller))
        throw FunctionError{404, QStringLiteral("Restaurant not found")};

    // A key such as "<restaurant id>/weekly/service/<fingerprint>".
    const QString cacheKey = QStringList{restaurantId, period, category, fingerprint}.join(QLatin1Char('/'));
    if (m_themeCache.contains(cacheKey)) {
        // Cached answers carry cached: true but no evidenceCount, since only headline and
        // description were stored.
        QJsonObject cached = m_themeCache.value(cacheKey);
        cached.insert(QStringLiteral("cached"), true);
        return jsonReply(200, cached);
    }

    // The period's newest 5 000 feedbacks, of them the newest 200 with the category's issue signal.
    const PUtcTimestamp at = now();
    std::optional<PUtcTimestamp> since;
    // Daily reaches back 24 hours, weekly 7 days, monthly 30 days; allTime leaves since unset and
    // takes every row.
    if (period == QLatin1String("daily"))
        since = at - std::chrono::hours(24);
    else if (period == QLatin1String("weekly"))
        since = at - std::chrono::hours(24 * 7);
    else if (period == QLatin1String("monthly"))
        since = at - std::chrono::hours(24 * 30);
    QList<QJsonObject> recent;
    for (const QJsonObject &row : m_tables.value(QStringLiteral("feedbacks"))) {
        if (row.value(QStringLiteral("restaurant_id")).toString() == restaurantId
            && (!since || createdAt(row).value_or(PUtcTimestamp()) >= *since))
            recent.append(row);
    }
    std::sort(recent.begin(), recent.end(), newerFirst);
    QList<QPair<QString, QString>> evidence; // (feedback id, quote)
    // Of the newest 5000 rows, at most the newest 200 with an issue signal become evidence.
    for (const QJsonObject &row : recent.mid(0, 5000)) {
        if (evidence.size() < 200 && hasIssueSignal(row, category))
            evidence.append({row.value(QStringLiteral("id")).toString(), evidenceQuote(row, category)});
    }
    const int count = int(evidence.size());
    // Fewer than three reports is a 422 with the count, and nothing is cached, so a later call
    // with more feedback can succeed.
    if (count < 3)
        return jsonReply(422, QJsonObject{{QStringLiteral("error"), QStringLiteral("insufficient_evidence")},
                                          {QStringLiteral("evidenceCount"), count}});

    // The most frequent longer word of the quotes (by feedbacks that use it), and a quote with it.
    static const QStringList stopWords = QStringLiteral(
        "this that with were very have from they their there what when which would could about again really much "
        "just than then also only even some more here been will your ours nicht aber eine einen sehr auch noch wird "
        "waren dass").split(QLatin1Char(' '));
    // After lower-casing, words are runs of a–z, ä, ö, ü and ß; any other character splits, so
    // Cyrillic text and digits form no words.
    static const QRegularExpression separators(QStringLiteral("[^a-zäöüß]+"));
    // Feedback ids rather than occurrences, so a word repeated in one quote counts once.
    QHash<QString, QSet<QString>> users; // word → feedback ids
    for (const auto &[id, quote] : evidence) {
        for (const QString &word : quote.toLower().split(separators, Qt::SkipEmptyParts)) {
            // Words of four letters or more that are not stop words: "We waited 40 minutes" yields
            // "waited" and "minutes".
            if (word.size() >= 4 && !stopWords.contains(word))
                users[word].insert(id);
        }
    }
    QString word;
    int hits = 0;
    for (auto it = users.begin(); it != users.end(); ++it) {
        const int uses = int(it.value().size());
        // The word used by most feedbacks wins, ties going to the alphabetically smaller word, so
        // the result does not depend on QHash's order: "waited" in 3 quotes beats "cold" in 2.
        if (uses > hits || (uses == hits && it.key() < word)) {
            word = it.key();
            hits = uses;
        }
    }
    QString quote;
    for (const auto &[id, text] : evidence) {
        // The newest non-empty quote containing the word, as a substring; with no word, simply the
        // newest non-empty quote.
        if (!text.isEmpty() && (word.isEmpty() || text.toLower().contains(word))) {
            quote = text;
            break;
        }
    }
    const QString label = categoryLabel(category).toLower();
    // E.g. "Guests keep mentioning \"waited\" about the service"; with no word, "Recurring
    // problems with the service".
    const QString headline = word.isEmpty() ? QStringLiteral("Recurring problems with the %1").arg(label)
                                            : QStringLiteral("Guests keep mentioning \"%1\" about the %2").arg(word, label);
    // E.g. "3 of 7 recent issue reports about the service share this theme."; with no word, all
    // reports are counted.
    QString description = QStringLiteral("%1 of %2 recent issue reports about the %3 share this theme.")
                              .arg(word.isEmpty() ? count : hits)
                              .arg(count)
                              .arg(label);
    if (!quote.isEmpty())
        description += QStringLiteral(" Typical remark: \"%1\"").arg(quote);
    const QJsonObject theme{{QStringLiteral("headline"), headline}, {QStringLiteral("description"), description}};
    // Stored without cached and evidenceCount; those are added to this answer only.
    m_themeCache.insert(cacheKey, theme);
    QJsonObject answer = theme;
    answer.insert(QStringLiteral("cached"), false);
    answer.insert(QStringLiteral("evidenceCount"), count);
    return jsonReply(200, answer);
}

PScriptedReply PFakeBackend::weeklySummaryTrigger(const QJsonObject &body, const Caller &caller)
{
    requireUser(caller.isUser());
    const QString restaurantId = stringArgument(body, QStringLiteral("restaurantId")).trimmed().toLower();
    if (restaurantId.size() != 36 || QUuid::fromString(restaurantId).isNull())
        throw FunctionError{400, QStringLiteral("restaurantId must be a restaurant id")};
    if (!ownsRestaurant(restaurantId, caller))
        throw FunctionError{404, QStringLiteral("Restaurant not found")};
    // The week comes from the caller's own schedule settings, since caller.userId is passed as the
    // owner.
    return jsonReply(200, triggerWeeklySummary(restaurantId, caller.userId));
}

// ---- summaries

PFakeBackend::WeeklyPeriod PFakeBackend::currentWeeklyPeriod(const QString &userId, const PUtcTimestamp &at) const
{
    // Works out the running week of an owner's summary schedule from the settings' time zone,
    // weekday and minute of day, and returns its start instant, the start's local date and the
    // local date of at.
    const QJsonObject settings = settingsRow(userId).value_or(QJsonObject());
    QString zoneName = settings.value(QStringLiteral("timezone")).toString().trimmed();
    QTimeZone zone = QTimeZone::utc();
    // Empty, "Etc/UTC" and names QTimeZone cannot load all mean UTC.
    if (!zoneName.isEmpty() && zoneName != QLatin1String("Etc/UTC")) {
        const QTimeZone named(zoneName.toUtf8());
        if (named.isValid())
            zone = named;
    }
    static const QStringList weekdays{QStringLiteral("monday"), QStringLiteral("tuesday"), QStringLiteral("wednesday"),
                                      QStringLiteral("thursday"), QStringLiteral("friday"), QStringLiteral("saturday"),
                                      QStringLiteral("sunday")};
    const qsizetype found = weekdays.indexOf(settings.value(QStringLiteral("weekly_summary_weekday")).toString().trimmed().toLower());
    // Numbered like QDate::dayOfWeek, Monday 1 to Sunday 7; unknown or missing means Monday.
    const int weekday = found < 0 ? 1 : int(found) + 1;
    // Minutes after local midnight: 540 (09:00) by default and whenever outside 0..1439.
    int minutes = settings.value(QStringLiteral("weekly_summary_time_minutes")).toInt(540);
    if (minutes < 0 || minutes > 1439)
        minutes = 540;

    const QDateTime local = at.toDateTime().toTimeZone(zone);
    // Steps back to the latest schedule weekday on or before today: a Wednesday (3) with Monday
    // (1) goes (3 − 1 + 7) % 7 = 2 days back; on Monday itself, 0.
    const QDate startDay = local.date().addDays(-((local.date().dayOfWeek() - weekday + 7) % 7));
    QDateTime start(startDay, QTime(0, 0).addSecs(minutes * 60), zone);
    // On the start weekday before the start time, e.g. Monday 08:00 with 09:00, the running week
    // began seven days earlier.
    if (start > local)
        start = QDateTime(startDay.addDays(-7), QTime(0, 0).addSecs(minutes * 60), zone);
    // endDate is today's local date, not the week's last day.
    return WeeklyPeriod{PUtcTimestamp::fromDateTime(start), start.date(), local.date()};
}

// Reads the feedbacks table only and writes nothing; the caller adds restaurant, period and
// timestamps.
QJsonObject PFakeBackend::buildSummary(const QString &restaurantId, const PUtcTimestamp &from, const PUtcTimestamp &to) const
{
    QList<QJsonObject> rows;
    double sum = 0;
    for (const QJsonObject &row : m_tables.value(QStringLiteral("feedbacks"))) {
        const PUtcTimestamp created = createdAt(row).value_or(PUtcTimestamp());
        // The end is exclusive, so back-to-back weeks never count one feedback twice.
        if (row.value(QStringLiteral("restaurant_id")).toString() == restaurantId && created >= from && created < to) {
            rows.append(row);
            sum += row.value(QStringLiteral("rating")).toDouble();
        }
    }
    const int count = int(rows.size());
    // No rows give a null average and empty topics and highlights.
    if (count == 0)
        return QJsonObject{{QStringLiteral("summary_text"), QStringLiteral("No guest feedback arrived in this period.")},
                           {QStringLiteral("topics"), QJsonArray()},
                           {QStringLiteral("highlights"), QJsonArray()},
                           {QStringLiteral("avg_rating"), QJsonValue()},
                           {QStringLiteral("feedback_count"), 0}};
    // Rounded to two decimals: ratings 5, 4 and 4 give 13 / 3 = 4.333… → 4.33.
    const double average = std::round(sum / count * 100.0) / 100.0;

    struct Tally
    {
        QString category;
        int mentions = 0;
        int issues = 0;
        int praises = 0;
    };
    QList<Tally> tallies;
    for (const QString &category : categories()) {
        Tally tally{category};
        for (const QJsonObject &row : rows) {
            // A row counts at most once per tally but may count in several: a mixed mention is
            // both a mention and an issue, and a tag plus a negative tag is both a praise and an
            // issue.
            tally.mentions += hasCategorySignal(row, category) ? 1 : 0;
            tally.issues += hasIssueSignal(row, category) ? 1 : 0;
            const bool praised = contains(row.value(QStringLiteral("tags")), category)
                                 || (mentioned(row, category)
                                     && categoryAnalysis(row, category).value(QStringLiteral("polarity")).toString()
                                            == QLatin1String("positive"));
            tally.praises += praised ? 1 : 0;
        }
        tallies.append(tally);
    }
    // Most mentioned first; stable_sort keeps the categories() order among ties.
    std::stable_sort(tallies.begin(), tallies.end(), [](const Tally &a, const Tally &b) { return a.mentions > b.mentions; });
    QJsonArray topics;
    QString worst;
    QString best;
    int worstCount = 0;
    int bestCount = 0;
    for (const Tally &tally : tallies) {
        // Unmentioned categories get no topic and cannot become best or worst.
        if (tally.mentions == 0)
            continue;
        // 3 praises and 1 issue give positive, 1 and 3 negative, 2 and 2 mixed; with neither, 0 ≥
        // 0 makes it positive.
        const QString polarity = tally.praises >= 2 * tally.issues   ? QStringLiteral("positive")
                                 : tally.issues >= 2 * tally.praises ? QStringLiteral("negative")
                                                                     : QStringLiteral("mixed");
        topics.append(QJsonObject{{QStringLiteral("label"), categoryLabel(tally.category)},
                                  {QStringLiteral("category"), tally.category},
                                  {QStringLiteral("polarity"), polarity},
                                  {QStringLiteral("mention_count"), tally.mentions}});
        // Strictly greater, so among equal counts the more mentioned topic is kept; one category
        // can be both worst and best.
        if (tally.issues > worstCount) {
            worst = tally.category;
            worstCount = tally.issues;
        }
        if (tally.praises > bestCount) {
            best = tally.category;
            bestCount = tally.praises;
        }
    }

    QJsonArray highlights;
    if (!worst.isEmpty()) {
        // Newest first, so the quote comes from the most recent issue row with a non-empty quote.
        std::sort(rows.begin(), rows.end(), newerFirst);
        QString quote;
        for (const QJsonObject &row : rows) {
            if (hasIssueSignal(row, worst) && !evidenceQuote(row, worst).isEmpty()) {
                quote = evidenceQuote(row, worst);
                break;
            }
        }
        // Share of rows with the issue: at least a quarter is high, at least a tenth medium, else
        // low; of 20 rows, 5 is high, 2 medium, 1 low.
        const QString severity = worstCount * 4 >= count    ? QStringLiteral("high")
                                 : worstCount * 10 >= count ? QStringLiteral("medium")
                                                            : QStringLiteral("low");
        // E.g. "4 guests reported problems with service, for example: \"…\"", ending in "." when
        // no quote was found.
        highlights.append(QJsonObject{
            {QStringLiteral("summary"), QStringLiteral("%1 guests reported problems with %2%3")
                                            .arg(worstCount)
                                            .arg(categoryLabel(worst).toLower(),
                                                 quote.isEmpty() ? QStringLiteral(".")
                                                                 : QStringLiteral(", for example: \"%1\"").arg(quote))},
            {QStringLiteral("type"), QStringLiteral("problem")},
            {QStringLiteral("severity"), severity},
            {QStringLiteral("category"), worst}});
    }
    if (!best.isEmpty()) {
        highlights.append(QJsonObject{
            {QStringLiteral("summary"), QStringLiteral("%1 guests praised the %2: worth featuring in menus and posts.")
                                            .arg(bestCount)
                                            .arg(categoryLabel(best).toLower())},
            {QStringLiteral("type"), QStringLiteral("opportunity")},
            {QStringLiteral("severity"), QStringLiteral("low")},
            {QStringLiteral("category"), best}});
    }
    // E.g. "12 guests left feedback with an average rating of 4.25 out of 5. Most praised: food.
    // Most criticised: service."
    QString text = QStringLiteral("%1 guests left feedback with an average rating of %2 out of 5.").arg(count).arg(twoDecimals(average));
    if (!best.isEmpty())
        text += QStringLiteral(" Most praised: %1.").arg(categoryLabel(best).toLower());
    if (!worst.isEmpty())
        text += QStringLiteral(" Most criticised: %1.").arg(categoryLabel(worst).toLower());
    return QJsonObject{{QStringLiteral("summary_text"), text},
                       {QStringLiteral("topics"), topics},
                       {QStringLiteral("highlights"), highlights},
                       {QStringLiteral("avg_rating"), average},
                       {QStringLiteral("feedback_count"), count}};
}

// Skips a week without feedback, or one whose newest current summary already counts as many rows;
// otherwise replaces every current_weekly row of that week with a fresh one.
QJsonObject PFakeBackend::triggerWeeklySummary(const QString &restaurantId, const QString &ownerId)
{
    const PUtcTimestamp at = now();
    const WeeklyPeriod period = currentWeeklyPeriod(ownerId, at);
    const QString startDate = period.startDate.toString(Qt::ISODate);
    // Every answer reports success, failedCount 0 and one result; summaryId is left out when
    // empty.
    const auto answer = [&](int generated, int skipped, const QString &reason, const QString &summaryId) {
        QJsonObject result{{QStringLiteral("restaurantId"), restaurantId},
                           {QStringLiteral("periodStart"), startDate},
                           {QStringLiteral("reason"), reason}};
        if (!summaryId.isEmpty())
            result.insert(QStringLiteral("summaryId"), summaryId);
        return QJsonObject{{QStringLiteral("success"), true},
                           {QStringLiteral("generatedCount"), generated},
                           {QStringLiteral("failedCount"), 0},
                           {QStringLiteral("skippedCount"), skipped},
                           {QStringLiteral("results"), QJsonArray{result}}};
    };
    int count = 0;
    for (const QJsonObject &row : m_tables.value(QStringLiteral("feedbacks"))) {
        const PUtcTimestamp created = createdAt(row).value_or(PUtcTimestamp());
        // Counts period.start through at inclusive, the same rows the summary below reads with its
        // end at + 1 µs.
        count += row.value(QStringLiteral("restaurant_id")).toString() == restaurantId && created >= period.start && created <= at;
    }
    if (count == 0)
        return answer(0, 1, QStringLiteral("no_feedback_in_period"), {});
    QList<QJsonObject> &summaries = m_tables[QStringLiteral("ai_summaries")];
    const auto isCurrent = [&](const QJsonObject &row) {
        return row.value(QStringLiteral("restaurant_id")).toString() == restaurantId
               && row.value(QStringLiteral("period_type")).toString() == QLatin1String("current_weekly")
               && row.value(QStringLiteral("period_start")).toString() == startDate;
    };
    QList<QJsonObject> current;
    std::copy_if(summaries.begin(), summaries.end(), std::back_inserter(current), isCurrent);
    std::sort(current.begin(), current.end(), newerFirst);
    // Freshness is judged by feedback_count alone: a matching count answers already_generated with
    // that summary's id.
    if (!current.isEmpty() && current.first().value(QStringLiteral("feedback_count")).toInt() == count)
        return answer(0, 1, QStringLiteral("already_generated"), current.first().value(QStringLiteral("id")).toString());

    QJsonObject summary = buildSummary(restaurantId, period.start, at + std::chrono::microseconds(1));
    // Every earlier current_weekly row of this restaurant and week start goes, so one remains
    // after the insert.
    summaries.erase(std::remove_if(summaries.begin(), summaries.end(), isCurrent), summaries.end());
    summary.insert(QStringLiteral("restaurant_id"), restaurantId);
    summary.insert(QStringLiteral("period_type"), QStringLiteral("current_weekly"));
    summary.insert(QStringLiteral("period_start"), startDate);
    summary.insert(QStringLiteral("period_end"), period.endDate.toString(Qt::ISODate));
    const QJsonObject row = insertRow(QStringLiteral("ai_summaries"), summary);
    return answer(1, 0, QStringLiteral("generated"), row.value(QStringLiteral("id")).toString());
}
