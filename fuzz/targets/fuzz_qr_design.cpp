// A card design: the design JSON stored by the designer, and the saved-design row around it.

#include "app/features/qr_codes/domain/qr_code_design_record.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PFuzz::readRow(data, size, [](const QJsonObject &row) {
        // A stored design reads back as what was saved: its JSON is stored and read again.
        const PQrCodeDesign design = PQrCodeDesign::fromJson(row);
        const QJsonObject written = design.toJson();
        if (!(PQrCodeDesign::fromJson(written) == design))
            PFuzz::fail("a design changes when saved and read back", QJsonDocument(written).toJson());
        if (row.value(QStringLiteral("design")).isObject())
            PQrCodeDesignRecord::fromJson(row).toJson();
    });
    return 0;
}
