/*
 * Reads and writes a restaurant's tables and QR code designs on the backend as QCoro coroutines,
 * through the shared PBackendClient of the Supabase data source. Tables are read, inserted,
 * relabelled and removed with queries on restaurant_tables, while bulk table creation and design
 * upsert or delete call remote functions through rpc. Returned rows become TableModel or
 * PQrCodeDesignRecord values through their fromJson. getQrDesigns logs and skips rows it cannot
 * read, and every other method lets errors propagate to the awaiting caller. New table rows get
 * their qr_code_token from the injected UUID generator.
 */
#include "app/features/qr_codes/data/qr_code_repository.h"

#include "app/data/supabase_data_source.h"
#include "app/features/qr_codes/domain/table_auto_label.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include <QJsonArray>
#include <QUuid>

namespace {

const QString tablesTable = QStringLiteral("restaurant_tables");
const QString designsTable = QStringLiteral("restaurant_qr_designs");

// The client and logger are taken as shared pointers by value, so they outlive the caller across
// the await. Rows come back oldest first, with null created_at values last. getTables and
// createBulkTables share this.
QCoro::Task<QList<TableModel>> readTables(std::shared_ptr<PBackendClient> client, ParlivoLoggerPtr logger,
                                          QString restaurantId)
{
    logger->d(QStringLiteral("PQRCodeRepository.getTables: restaurantId=") + restaurantId);
    const QJsonArray rows = co_await client->from(tablesTable)
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("restaurant_id"), restaurantId)
                                .order(QStringLiteral("created_at"), {.ascending = true, .nullsFirst = false})
                                .list();
    QList<TableModel> tables;
    tables.reserve(rows.size());
    // QJsonValue::toObject gives an empty object for a non-object element, so, unlike rowObject,
    // non-object rows are not rejected here.
    for (const QJsonValue &row : rows)
        tables.append(TableModel::fromJson(row.toObject()));
    logger->d(QStringLiteral("PQRCodeRepository.getTables: %1").arg(tables.size()));
    co_return tables;
}

// An element of a function's result as a row; anything but an object is a PTypeError.
QJsonObject rowObject(const QJsonValue &value, const QString &function)
{
    if (!value.isObject())
        throw PTypeError(QStringLiteral("%1: expected a row object in the result").arg(function));
    return value.toObject();
}

} // namespace

PQRCodeRepository::PQRCodeRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger,
                                     UuidGenerator uuidGenerator)
    : m_supabase(std::move(supabase))
    , m_logger(std::move(logger))
    , m_uuidGenerator(uuidGenerator ? std::move(uuidGenerator)
                                    : UuidGenerator([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }))
{
}

PQRCodeRepository::~PQRCodeRepository() = default;

// The coroutines copy what they need before their first suspension and do not touch the
// repository after it.
QCoro::Task<QList<TableModel>> PQRCodeRepository::getTables(QString restaurantId)
{
    // readTables gets copies of the client, logger and id, so it does not touch this repository
    // once it suspends.
    QCoro::Task<QList<TableModel>> reading = readTables(m_supabase->sharedClient(), m_logger, restaurantId);
    co_return co_await std::move(reading);
}

QCoro::Task<TableModel> PQRCodeRepository::createTable(QString restaurantId, QString label)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    logger->d(QStringLiteral("PQRCodeRepository.createTable: restaurantId=") + restaurantId + QStringLiteral(" label=")
              + label);
    const QJsonObject values{{QStringLiteral("restaurant_id"), restaurantId},
                             {QStringLiteral("label"), label},
                             {QStringLiteral("qr_code_token"), m_uuidGenerator()}};
    // insert followed by select().single() returns the inserted row, so the model carries the
    // backend-assigned id.
    const QJsonObject row = co_await client->from(tablesTable).insert(values).select().single();
    const TableModel table = TableModel::fromJson(row);
    logger->d(QStringLiteral("PQRCodeRepository.createTable: id=") + table.id());
    co_return table;
}

QCoro::Task<QList<TableModel>> PQRCodeRepository::createBulkTables(QString restaurantId, qint64 count, QString prefix)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    logger->d(QStringLiteral("PQRCodeRepository.createBulkTables: restaurantId=%1 count=%2").arg(restaurantId).arg(count));
    QCoro::Task<QList<TableModel>> reading = readTables(client, logger, restaurantId);
    const QList<TableModel> existing = co_await std::move(reading);
    // Labels are built from the prefix, the next number derived from the tables already there, and
    // count, so the new labels follow on from the existing ones.
    const QStringList labels = autoTableLabels(prefix, nextAutoTableNumber(existing), count);

    const QJsonObject arguments{{QStringLiteral("p_restaurant_id"), restaurantId},
                                {QStringLiteral("p_labels"), QJsonArray::fromStringList(labels)}};
    const QString function = QStringLiteral("create_restaurant_tables_bulk");
    // The remote function returns the created rows as a list.
    const QJsonArray rows = co_await client->rpc(function, arguments).list();
    // Tables asked for and none made is a failure, not a success with none.
    if (count > 0 && rows.isEmpty())
        throw PStateError(QStringLiteral("%1 created none of the %2 tables asked for.").arg(function).arg(count));
    QList<TableModel> created;
    created.reserve(rows.size());
    for (const QJsonValue &row : rows)
        created.append(TableModel::fromJson(rowObject(row, function)));
    logger->d(QStringLiteral("PQRCodeRepository.createBulkTables: %1").arg(created.size()));
    co_return created;
}

QCoro::Task<TableModel> PQRCodeRepository::updateTableLabel(QString id, QString label)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    logger->d(QStringLiteral("PQRCodeRepository.updateTableLabel: id=") + id + QStringLiteral(" label=") + label);
    const QJsonObject values{{QStringLiteral("label"), label}};
    // The update is filtered by id, and single() returns the updated row so the caller gets the
    // stored label.
    const QJsonObject row = co_await client->from(tablesTable).update(values).eq(QStringLiteral("id"), id).select().single();
    const TableModel table = TableModel::fromJson(row);
    logger->d(QStringLiteral("PQRCodeRepository.updateTableLabel: done id=") + table.id());
    co_return table;
}

QCoro::Task<void> PQRCodeRepository::deleteTable(QString id)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    logger->d(QStringLiteral("PQRCodeRepository.deleteTable: id=") + id);
    // execute() awaits completion and discards any returned rows. The log line after it runs only
    // if the delete did not throw.
    co_await client->from(tablesTable).remove().eq(QStringLiteral("id"), id).execute();
    logger->d(QStringLiteral("PQRCodeRepository.deleteTable: done id=") + id);
}

QCoro::Task<QList<PQrCodeDesignRecord>> PQRCodeRepository::getQrDesigns(QString restaurantId)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    logger->d(QStringLiteral("PQRCodeRepository.getQrDesigns: restaurantId=") + restaurantId);
    const QJsonArray rows = co_await client->from(designsTable)
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("restaurant_id"), restaurantId)
                                .order(QStringLiteral("is_default"), {.ascending = false, .nullsFirst = false})
                                .order(QStringLiteral("created_at"), {.ascending = true, .nullsFirst = false})
                                .list();
    QList<PQrCodeDesignRecord> records;
    records.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        try {
            // Each row is parsed in its own try block, so one bad row is logged with its index and
            // skipped while the others are still returned. Errors that are not a PException are
            // not caught here.
            records.append(PQrCodeDesignRecord::fromJson(rowObject(rows.at(i), designsTable)));
        } catch (const PException &error) {
            logger->w(QStringLiteral("PQRCodeRepository.getQrDesigns: skipped row %1: %2").arg(i).arg(error.toText()));
        }
    }
    logger->d(QStringLiteral("PQRCodeRepository.getQrDesigns: %1").arg(records.size()));
    co_return records;
}

QCoro::Task<PQrCodeDesignRecord> PQRCodeRepository::upsertQrDesign(PQrCodeDesign design, QString restaurantId)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    // Everything sent, including the name used in the log, comes from the normalized copy, not
    // from the design as passed in.
    const PQrCodeDesign normalized = design.normalizedForRendering();
    // Every design saved through this method is sent as the default, and
    // p_reuse_default_when_missing is always false.
    const bool isDefault = true;
    logger->d(QStringLiteral("PQRCodeRepository.upsertQrDesign: restaurantId=") + restaurantId
              + QStringLiteral(" name=") + normalized.name() + QStringLiteral(" isDefault=true"));
    const QJsonObject arguments{
        {QStringLiteral("p_restaurant_id"), restaurantId},
        {QStringLiteral("p_design_id"), normalized.id() ? QJsonValue(*normalized.id()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("p_name"), normalized.name()},
        {QStringLiteral("p_design"), normalized.toJson(false)},
        {QStringLiteral("p_is_default"), isDefault},
        {QStringLiteral("p_reuse_default_when_missing"), false}};
    const QString function = QStringLiteral("upsert_restaurant_qr_design");
    const QJsonObject row = co_await client->rpc(function, arguments).single();
    const PQrCodeDesignRecord record = PQrCodeDesignRecord::fromJson(row);
    logger->d(QStringLiteral("PQRCodeRepository.upsertQrDesign: id=") + record.id());
    co_return record;
}

QCoro::Task<void> PQRCodeRepository::deleteQrDesign(QString designId, QString restaurantId)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    logger->d(QStringLiteral("PQRCodeRepository.deleteQrDesign: restaurantId=") + restaurantId + QStringLiteral(" id=")
              + designId);
    const QJsonObject arguments{{QStringLiteral("p_restaurant_id"), restaurantId},
                                {QStringLiteral("p_design_id"), designId}};
    const QString function = QStringLiteral("delete_restaurant_qr_design");
    // The call's result is discarded; only a failure, raised as an error from the awaited call,
    // reaches the caller.
    co_await client->rpc(function, arguments).execute();
}
