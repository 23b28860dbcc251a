/*
 * Serves the backend side of the AI insights. It reads, counts and deletes rows through the query
 * builder of the shared PBackendClient, and calls the weekly trigger edge function through its
 * functions client. The reads live in free helpers, so public members can either return them
 * directly or chain them, as getInsightSummaries does with readCurrent and then readWeekly. Every
 * coroutine copies the client, and the logger where needed, before its first suspension, so the
 * repository may be destroyed while a request runs. Rows become AISummaryModel through fromJson,
 * and failures leave as exceptions.
 */
#include "app/features/insights/data/ai_insights_repository.h"

#include "app/data/supabase_data_source.h"
#include "app/utils/json_reader.h"
#include "app/utils/row_id.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/functions_client.h"
#include "platform/errors/exceptions.h"
#include "platform/time/utc_timestamp.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Also names the source in the PTypeError thrown when the answer is not an object.
const QString triggerFunction = QStringLiteral("summary-generate-weekly-trigger");

// Converts the rows in their order. A row that is not an object becomes an empty QJsonObject
// through toObject, and AISummaryModel::fromJson decides what that means.
QList<AISummaryModel> readSummaries(const QJsonArray &rows)
{
    QList<AISummaryModel> summaries;
    summaries.reserve(rows.size());
    for (const QJsonValue &row : rows)
        summaries.append(AISummaryModel::fromJson(row.toObject()));
    return summaries;
}

// The text form of a gte/lte bound in getFeedbackCountInPeriod, produced by PUtcTimestamp's ISO
// output.
QString utcText(const QDateTime &time)
{
    return PUtcTimestamp::fromDateTime(time).toIsoString();
}

// Parameters are taken by value so they live in the coroutine frame while it waits. The query
// sorts by period_start descending with nulls last and caps the list at 10, so it returns the
// newest ten weeks, newest first.
QCoro::Task<QList<AISummaryModel>> readWeekly(std::shared_ptr<PBackendClient> client, QString restaurantId)
{
    const QJsonArray rows = co_await client->from(AISummaryModel::table)
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("restaurant_id"), restaurantId)
                                .eq(QStringLiteral("period_type"), QStringLiteral("weekly"))
                                .order(QStringLiteral("period_start"), {.ascending = false, .nullsFirst = false})
                                .limit(10)
                                .list();
    co_return readSummaries(rows);
}

// Sorting by created_at descending with limit 1 means that when several current_weekly rows share
// one period_start, only the most recently created one is returned.
QCoro::Task<std::optional<AISummaryModel>> readCurrent(std::shared_ptr<PBackendClient> client, QString restaurantId,
                                                       QString periodStartKey)
{
    const std::optional<QJsonObject> row = co_await client->from(AISummaryModel::table)
                                               .select(QStringLiteral("*"))
                                               .eq(QStringLiteral("restaurant_id"), restaurantId)
                                               .eq(QStringLiteral("period_type"), QStringLiteral("current_weekly"))
                                               .eq(QStringLiteral("period_start"), periodStartKey)
                                               .order(QStringLiteral("created_at"), {.ascending = false, .nullsFirst = false})
                                               .limit(1)
                                               .maybeSingle();
    // maybeSingle yields no object when nothing matched, which is answered as "no current
    // summary".
    if (!row)
        co_return std::nullopt;
    co_return AISummaryModel::fromJson(*row);
}

} // namespace

// m_triggerTimeout is used only by triggerWeeklySummaryGeneration.
PAIInsightsRepository::PAIInsightsRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger,
                                             std::chrono::milliseconds triggerTimeout)
    : m_supabase(std::move(supabase))
    , m_logger(std::move(logger))
    , m_triggerTimeout(triggerTimeout)
{
}

// The coroutines take what they need before their first suspension and do not touch the
// repository after it.

QCoro::Task<QList<AISummaryModel>> PAIInsightsRepository::getInsightSummaries(QString restaurantId,
                                                                               QString currentPeriodStartKey)
{
    // The two reads run one after the other on the same client.
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    auto currentRead = readCurrent(client, restaurantId, currentPeriodStartKey);
    const std::optional<AISummaryModel> current = co_await std::move(currentRead);
    auto weeklyRead = readWeekly(client, restaurantId);
    QList<AISummaryModel> weekly = co_await std::move(weeklyRead);
    // Puts the running week's summary in front: with a current summary and ten weekly ones, the
    // list has 11 entries with the current one at index 0.
    if (current)
        weekly.prepend(*current);
    co_return weekly;
}

QCoro::Task<QList<AISummaryModel>> PAIInsightsRepository::getWeeklySummaries(QString restaurantId)
{
    // This is not a coroutine; it returns the helper's task directly, and the client is fetched
    // before it returns.
    return readWeekly(m_supabase->sharedClient(), std::move(restaurantId));
}

QCoro::Task<std::optional<AISummaryModel>> PAIInsightsRepository::getCurrentWeeklySummary(QString restaurantId,
                                                                                          QString periodStartKey)
{
    return readCurrent(m_supabase->sharedClient(), std::move(restaurantId), std::move(periodStartKey));
}

QCoro::Task<std::optional<AISummaryModel>> PAIInsightsRepository::getWeeklySummaryById(QString restaurantId,
                                                                                       QString summaryId)
{
    // Rejecting a malformed id here avoids a request the backend would refuse.
    if (!isRowId(summaryId))
        co_return std::nullopt;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    // Named: GCC 12 cannot keep an initializer list alive across a suspension.
    QStringList periodTypes;
    // The row may be either the finished weekly summary or the running week's one.
    periodTypes << QStringLiteral("weekly") << QStringLiteral("current_weekly");
    const std::optional<QJsonObject> row =
        co_await client->from(AISummaryModel::table)
            .select(QStringLiteral("*"))
            .eq(QStringLiteral("restaurant_id"), restaurantId)
            .in(QStringLiteral("period_type"), periodTypes)
            .eq(QStringLiteral("id"), summaryId)
            .maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return AISummaryModel::fromJson(*row);
}

QCoro::Task<qint64> PAIInsightsRepository::getFeedbackCountInPeriod(QString restaurantId, QDateTime start,
                                                                    QDateTime end)
{
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    // Only id is selected, and count() answers with the number of matching rows. Both bounds are
    // inclusive through gte and lte, so a feedback created exactly at `end` is counted.
    co_return co_await client->from(QStringLiteral("feedbacks"))
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("restaurant_id"), restaurantId)
        .gte(QStringLiteral("created_at"), utcText(start))
        .lte(QStringLiteral("created_at"), utcText(end))
        .count();
}

QCoro::Task<void> PAIInsightsRepository::deleteSummary(QString restaurantId, QString summaryId)
{
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    // Copied so the log call after the await does not go through the repository.
    const ParlivoLoggerPtr logger = m_logger;
    // remove() followed by select("id") asks the backend to return the deleted row's id; with no
    // match, maybeSingle yields nothing.
    const std::optional<QJsonObject> deleted = co_await client->from(AISummaryModel::table)
                                                   .remove()
                                                   .eq(QStringLiteral("restaurant_id"), restaurantId)
                                                   .eq(QStringLiteral("id"), summaryId)
                                                   .select(QStringLiteral("id"))
                                                   .maybeSingle();
    // Only an answer that names this row confirms the delete (a 200 carrying an error object does not).
    const bool confirmed =
        deleted
        && PJsonReader(*deleted, AISummaryModel::table).text(QStringLiteral("id")).compare(summaryId, Qt::CaseInsensitive) == 0;
    // Logged as a warning and thrown as PStateError; a case-insensitive id match, such as
    // upper-case hex against lower-case, still counts as confirmed.
    if (!confirmed) {
        logger->w(QStringLiteral("PAIInsightsRepository.deleteSummary: no rows deleted for summaryId=") + summaryId);
        throw PStateError(QStringLiteral("Summary could not be deleted."));
    }
}

QCoro::Task<WeeklySummaryGenerationResult> PAIInsightsRepository::triggerWeeklySummaryGeneration(QString restaurantId)
{
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    const ParlivoLoggerPtr logger = m_logger;
    PFunctionsClient::Request request;
    request.body = QJsonObject{{QStringLiteral("restaurantId"), restaurantId}};
    request.authorization = PBackendAuthorization::Session;
    // Asking twice could generate twice: one attempt.
    request.options.timeout = m_triggerTimeout;
    request.options.safety = PHttpRequestSafety::unsafe;

    // The outcome is recorded in locals, so a refused call and an answered one pass through the
    // same status check below.
    std::optional<PHttpResponse> response;
    std::optional<PFunctionException> refused;
    bool noSession = false;
    try {
        auto call = client->functions().invoke(triggerFunction, std::move(request));
        response = co_await std::move(call);
    } catch (const PFunctionException &failure) {
        refused = failure;
    } catch (const PAuthSessionMissingException &) {
        noSession = true;
    }
    // A missing session is reported as PStateError before any status is looked at.
    if (noSession)
        throw PStateError(QStringLiteral("No valid Supabase session available for AI backfill trigger"));
    // The status comes from the failure when the call was refused, otherwise from the response.
    // For example, a refusal with 401 is logged and rethrown as PGeneralException carrying the
    // refusal's body.
    const int status = refused ? refused->statusCode() : response->statusCode;
    if (status != 200) {
        logger->e(QStringLiteral("PAIInsightsRepository.triggerWeeklySummaryGeneration: status=%1").arg(status));
        const QByteArray body = refused ? refused->responseBody() : response->body;
        throw PGeneralException(QStringLiteral("Failed to trigger weekly summary generation: ")
                                + QString::fromUtf8(body));
    }
    // The body of the 200 answer must be a JSON object; anything else fails with PTypeError.
    const QJsonDocument answer = QJsonDocument::fromJson(response->body);
    if (!answer.isObject())
        throw PTypeError(QStringLiteral("%1: the answer is not a JSON object").arg(triggerFunction));
    co_return WeeklySummaryGenerationResult::fromJson(answer.object());
}
