/*
 * Reads, creates and deletes the saved feedback filter presets of a restaurant through the backend
 * client's query builder on the FeedbackFilterPreset table. Returned JSON rows become presets
 * through FeedbackFilterPreset::fromJson, and each failure reaches the caller as an exception
 * thrown from the awaited task. Deleting checks what the delete returned and, when it is empty,
 * reads the row again to tell a preset that was already gone, which counts as success, from one
 * the backend would not delete.
 */
#include "app/features/feedback/data/feedback_filter_preset_repository.h"

#include "app/data/supabase_data_source.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

PFeedbackFilterPresetRepository::PFeedbackFilterPresetRepository(std::shared_ptr<PSupabaseDataSource> supabase,
                                                                 ParlivoLoggerPtr logger)
    : m_supabase(std::move(supabase))
    , m_logger(std::move(logger))
{
}

PFeedbackFilterPresetRepository::~PFeedbackFilterPresetRepository() = default;

// The coroutines copy what they need before their first suspension and do not touch the
// repository after it.
QCoro::Task<QList<FeedbackFilterPreset>> PFeedbackFilterPresetRepository::getPresets(QString restaurantId)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    logger->d(u"PFeedbackFilterPresetRepository.getPresets: restaurantId="_s + restaurantId);
    // Only the given restaurant's rows, oldest first; rows without created_at come last.
    QCoro::Task<QJsonArray> reading = client->from(FeedbackFilterPreset::table)
                                          .select(u"*"_s)
                                          .eq(u"restaurant_id"_s, restaurantId)
                                          .order(u"created_at"_s, {.ascending = true, .nullsFirst = false})
                                          .list();
    const QJsonArray rows = co_await std::move(reading);
    QList<FeedbackFilterPreset> presets;
    presets.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        // A single row that is not an object fails the whole read, so callers never get a partial
        // list.
        if (!row.isObject())
            throw PTypeError(u"%1: expected a row object"_s.arg(FeedbackFilterPreset::table));
        presets.append(FeedbackFilterPreset::fromJson(row.toObject()));
    }
    logger->d(u"PFeedbackFilterPresetRepository.getPresets: count=%1"_s.arg(presets.size()));
    co_return presets;
}

QCoro::Task<FeedbackFilterPreset> PFeedbackFilterPresetRepository::createPreset(QString restaurantId, QString name,
                                                                                FeedbackFiltersState filters)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    logger->d(u"PFeedbackFilterPresetRepository.createPreset: restaurantId=%1 name=%2 filters=%3"_s.arg(
        restaurantId, name, filters.toText()));
    // Only the restaurant, name and serialised filters are sent; the id and other columns come
    // back in the row that the insert selects.
    const QJsonObject values{{u"restaurant_id"_s, restaurantId},
                             {u"name"_s, name},
                             {u"filters"_s, filters.toPresetJson()}};
    QCoro::Task<QJsonObject> inserting = client->from(FeedbackFilterPreset::table).insert(values).select(u"*"_s).single();
    const QJsonObject row = co_await std::move(inserting);
    const FeedbackFilterPreset preset = FeedbackFilterPreset::fromJson(row);
    logger->d(u"PFeedbackFilterPresetRepository.createPreset: id="_s + preset.id());
    co_return preset;
}

QCoro::Task<void> PFeedbackFilterPresetRepository::deletePreset(QString id, QString restaurantId)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    logger->d(u"PFeedbackFilterPresetRepository.deletePreset: id=%1 restaurantId=%2"_s.arg(id, restaurantId));
    // Matching on both restaurant and id means a preset of another restaurant is never removed by
    // its id alone; selecting id returns the deleted rows, so an empty result means nothing was
    // removed.
    QCoro::Task<QJsonArray> deleting = client->from(FeedbackFilterPreset::table)
                                           .remove()
                                           .eq(u"restaurant_id"_s, restaurantId)
                                           .eq(u"id"_s, id)
                                           .select(u"id"_s)
                                           .list();
    const QJsonArray deleted = co_await std::move(deleting);
    if (!deleted.isEmpty())
        co_return;

    // Nothing deleted: either the row was already gone, or the backend would not delete it.
    QCoro::Task<QJsonArray> checking = client->from(FeedbackFilterPreset::table)
                                           .select(u"id"_s)
                                           .eq(u"restaurant_id"_s, restaurantId)
                                           .eq(u"id"_s, id)
                                           .list();
    const QJsonArray remaining = co_await std::move(checking);
    // A row still present means the delete was refused; the caller gets an exception rather than a
    // silent success.
    if (!remaining.isEmpty()) {
        logger->w(u"PFeedbackFilterPresetRepository.deletePreset: refused id="_s + id);
        throw PGeneralException(u"Saved filter could not be deleted"_s);
    }
    // Deleting a preset that is already gone succeeds, so repeating a delete is harmless.
    logger->d(u"PFeedbackFilterPresetRepository.deletePreset: already gone id="_s + id);
}
