// A saved feed filter of the backend.

#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PFuzz::readRow(data, size, [](const QJsonObject &row) {
        // A preset is saved as toJson writes it and read back later: it must read as the same preset.
        const FeedbackFilterPreset preset = FeedbackFilterPreset::fromJson(row);
        const QJsonObject written = preset.toJson();
        if (!(FeedbackFilterPreset::fromJson(written) == preset))
            PFuzz::fail("a filter preset changes when saved and read back", QJsonDocument(written).toJson());
    });
    return 0;
}
