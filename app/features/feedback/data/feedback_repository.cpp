/*
 * Reads the feedback feed one page at a time through the backend function, reads or deletes single
 * rows of the feedbacks table, and turns the answers into FeedbackModel values. getFeedbacks turns
 * a FeedbackFeedRequest into the function's named arguments, formatting times with isoText, and
 * passes the answer to modelsFromRows. getFeedbackById and deleteFeedback query the table directly
 * and send nothing when the id is not a row id. Each coroutine takes the logger and client it
 * needs from the repository before its first suspension.
 */
#include "app/features/feedback/data/feedback_repository.h"

#include "app/data/supabase_data_source.h"
#include "app/utils/json_reader.h"
#include "app/utils/row_id.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Used both as the name of the called function and as the prefix of the PTypeError messages from
// modelsFromRows.
const QString feedFunction = u"feedback_feed_page"_s;

// An absent value becomes an explicit JSON null, so the argument key is still sent and the
// function sees null rather than a missing parameter.
QJsonValue nullable(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Absent values are logged as the word null, the way JSON null appears in the other arguments.
QString logText(const std::optional<QString> &text)
{
    return text.value_or(u"null"_s);
}

} // namespace

PFeedbackRepository::PFeedbackRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger)
    : m_supabase(std::move(supabase))
    , m_logger(std::move(logger))
{
}

PFeedbackRepository::~PFeedbackRepository() = default;

QString PFeedbackRepository::isoText(const PUtcTimestamp &time)
{
    // toIsoString writes six fraction digits before the "Z"; the last three go when they are zero.
    QString text = time.toIsoString();
    // Example: "2025-03-01T09:05:07.123000Z" ends in "000Z"; removing 3 characters at size-4
    // leaves "…07.123Z". "…07.123456Z" is kept as it is, and "…07.000000Z" becomes "…07.000Z", so
    // milliseconds are always written.
    if (text.endsWith(u"000Z"))
        text.remove(text.size() - 4, 3);
    return text;
}

QList<FeedbackModel> PFeedbackRepository::modelsFromRows(const QJsonValue &rows)
{
    // Example message: "feedback_feed_page: expected an array, got …", with the kind name from
    // PJsonReader.
    if (!rows.isArray())
        throw PTypeError(u"%1: expected an array, got %2"_s.arg(feedFunction, PJsonReader::kindName(rows)));
    const QJsonArray array = rows.toArray();
    QList<FeedbackModel> models;
    models.reserve(array.size());
    for (const QJsonValue &row : array) {
        // One non-object row throws, and the models already read are dropped with it.
        if (!row.isObject())
            throw PTypeError(u"%1: expected a row object, got %2"_s.arg(feedFunction, PJsonReader::kindName(row)));
        models.append(FeedbackModel::fromJson(row.toObject()));
    }
    return models;
}

// The coroutine copies what it needs before its first suspension and does not touch the
// repository after it.
QCoro::Task<QList<FeedbackModel>> PFeedbackRepository::getFeedbacks(FeedbackFeedRequest request)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    // The category goes to the function as its wire id, for example "food", never as the enum's
    // log text.
    const std::optional<QString> category =
        request.filterCategory ? std::optional(FeedbackCategoryX::id(*request.filterCategory)) : std::nullopt;
    const std::optional<QString> since = request.since ? std::optional(isoText(*request.since)) : std::nullopt;
    // The logged limit is always pageSize; the request has no limit of its own.
    logger->d(u"PFeedbackRepository.getFeedbacks: restaurantId=%1 filterCategory=%2 polarityScope=%3 rating=%4 "
              u"tableId=%5 since=%6 limit=%7 hasCursor=%8"_s.arg(
                  request.restaurantId, logText(category), FeedbackPolarityScopeX::name(request.polarityScope),
                  request.rating ? QString::number(*request.rating) : u"null"_s, logText(request.tableId),
                  logText(since), QString::number(pageSize), ParlivoLogger::boolText(request.cursor.has_value())));
    // Example: offset 20 with no cursor throws, naming "offset" and "20". An offset of 0, or any
    // offset that comes with a cursor, goes through.
    if (request.offset != 0 && !request.cursor) {
        throw PArgumentError(u"Offset pagination is not stable; provide the previous page cursor."_s, u"offset"_s,
                             QString::number(request.offset));
    }

    // Every optional filter is sent, as null when unset. The cursor sends both parts or neither,
    // so the function always gets a complete keyset position.
    const QJsonObject arguments{
        {u"p_restaurant_id"_s, request.restaurantId},
        {u"p_category"_s, nullable(category)},
        {u"p_polarity_scope"_s, FeedbackPolarityScopeX::name(request.polarityScope)},
        {u"p_rating"_s, request.rating ? QJsonValue(*request.rating) : QJsonValue(QJsonValue::Null)},
        {u"p_table_id"_s, nullable(request.tableId)},
        {u"p_since"_s, nullable(since)},
        {u"p_cursor_created_at"_s,
         request.cursor ? QJsonValue(isoText(request.cursor->createdAt)) : QJsonValue(QJsonValue::Null)},
        {u"p_cursor_id"_s, request.cursor ? QJsonValue(request.cursor->id) : QJsonValue(QJsonValue::Null)},
        {u"p_limit"_s, pageSize}};
    // The function answers at most p_limit rows: more are not kept.
    QCoro::Task<QJsonValue> calling = client->rpc(feedFunction, arguments).readsOnly().keepAtMost(pageSize).value();
    // Backend and transport failures from the call come out of this await unchanged.
    const QJsonValue rows = co_await std::move(calling);
    const QList<FeedbackModel> page = modelsFromRows(rows);
    logger->d(u"PFeedbackRepository.getFeedbacks: count=%1"_s.arg(page.size()));
    co_return page;
}

QCoro::Task<std::optional<FeedbackModel>> PFeedbackRepository::getFeedbackById(QString id)
{
    const ParlivoLoggerPtr logger = m_logger;
    logger->d(u"PFeedbackRepository.getFeedbackById: id=%1"_s.arg(id));
    // This path does not reach the second log line, so only a UUID-shaped id is logged with
    // found=.
    if (!isRowId(id))
        co_return std::nullopt;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    // maybeSingle gives none when no row matches the id.
    const std::optional<QJsonObject> row =
        co_await client->from(FeedbackModel::table)
            .select(u"id, restaurant_id, table_id, rating, comment, tags, negative_tags, ai_analysis, created_at"_s)
            .eq(u"id"_s, id)
            .maybeSingle();
    logger->d(u"PFeedbackRepository.getFeedbackById: id=%1 found=%2"_s.arg(id, ParlivoLogger::boolText(row.has_value())));
    if (!row)
        co_return std::nullopt;
    co_return FeedbackModel::fromJson(*row);
}

QCoro::Task<void> PFeedbackRepository::deleteFeedback(QString id)
{
    const ParlivoLoggerPtr logger = m_logger;
    logger->d(u"PFeedbackRepository.deleteFeedback: id=%1"_s.arg(id));
    // Stays empty when the id is not a row id, so a malformed id ends in the same PStateError as a
    // missing row.
    std::optional<QJsonObject> deleted;
    if (isRowId(id)) {
        const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
        // select("id") after remove asks the backend to return the removed row, which is the only
        // evidence that something was deleted.
        deleted = co_await client->from(FeedbackModel::table).remove().eq(u"id"_s, id).select(u"id"_s).maybeSingle();
    }
    // Only an answer that names this row confirms the delete (a 200 carrying an error object does not).
    if (deleted && QUuid::fromString(PJsonReader(*deleted, FeedbackModel::table).text(u"id"_s)) != QUuid::fromString(id))
        deleted.reset();
    if (!deleted) {
        logger->w(u"PFeedbackRepository.deleteFeedback: no row deleted for id=%1"_s.arg(id));
        throw PStateError(u"Feedback could not be deleted."_s);
    }
}
