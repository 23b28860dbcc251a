// A table row of the backend.

#include "app/features/qr_codes/domain/table_model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PFuzz::readRow(data, size, [](const QJsonObject &row) {
        // The parsed table is written out again, so toJson runs on every row that fromJson
        // accepts.
        const TableModel table = TableModel::fromJson(row);
        table.toJson();
    });
    return 0;
}
