#pragma once

#include "app/features/qr_codes/domain/qr_code_design.h"
#include "app/features/qr_codes/domain/qr_code_design_record.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "app/utils/parlivo_logger.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class PSupabaseDataSource;

// Every backend call of the tables and QR cards area: the tables of a restaurant (backend table
// restaurant_tables, function create_restaurant_tables_bulk) and its saved card designs (table
// restaurant_qr_designs, functions upsert_restaurant_qr_design and delete_restaurant_qr_design).
// Keeps no state between calls and catches nothing: backend, transport and parsing failures reach
// the caller unchanged.
class PQRCodeRepository
{
public:
    // Gives the text form of a new random version-4 UUID.
    using UuidGenerator = std::function<QString()>;

    // Without a generator the repository uses QUuid's random UUIDs.
    PQRCodeRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger,
                      UuidGenerator uuidGenerator = {});
    ~PQRCodeRepository();

    PQRCodeRepository(const PQRCodeRepository &) = delete;
    PQRCodeRepository &operator=(const PQRCodeRepository &) = delete;

    // The restaurant's tables, oldest first.
    QCoro::Task<QList<TableModel>> getTables(QString restaurantId);

    // Inserts a table with the label as given and a new random token, and returns the stored row.
    QCoro::Task<TableModel> createTable(QString restaurantId, QString label);

    // Creates `count` automatically labelled tables: the prefix as given, a space and consecutive
    // numbers from nextAutoTableNumber of the restaurant's tables as they are in the backend now
    // (read first; when that read fails nothing is created). Returns the new rows in label order. A
    // count below 1 sends an empty label list. Fails with PStateError, before creating anything,
    // when the numbers would pass the largest 64-bit integer, and when the backend answers a count
    // of at least 1 with no row.
    QCoro::Task<QList<TableModel>> createBulkTables(QString restaurantId, qint64 count, QString prefix);

    // Writes the label into the table's row and returns the stored row; a table that is not there
    // (or not the user's) fails with the backend's PGRST116.
    QCoro::Task<TableModel> updateTableLabel(QString id, QString label);

    // Deletes the table's row; deleting a table that is not there completes normally.
    QCoro::Task<void> deleteTable(QString id);

    // The restaurant's saved designs: the default one first, then the others oldest first. A row that
    // cannot be read as a design record is logged and left out; it does not fail the list.
    QCoro::Task<QList<PQrCodeDesignRecord>> getQrDesigns(QString restaurantId);

    // Saves the normalised design as the restaurant's default design (a new row when it has no id or
    // its id names no design of the restaurant) and returns the stored row. The design's JSON is sent
    // without its id.
    QCoro::Task<PQrCodeDesignRecord> upsertQrDesign(PQrCodeDesign design, QString restaurantId);

    // Deletes one design of the restaurant; a design that is already gone is not an error.
    QCoro::Task<void> deleteQrDesign(QString designId, QString restaurantId);

private:
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
    UuidGenerator m_uuidGenerator;
};
