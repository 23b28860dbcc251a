// A user's settings row of the backend.

#include "app/data/user_settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PFuzz::readRow(data, size, [](const QJsonObject &row) {
        // Settings are written back as read: what toJson writes reads back as the same settings.
        const UserSettings settings = UserSettings::fromJson(row);
        const QJsonObject written = settings.toJson();
        if (!(UserSettings::fromJson(written) == settings))
            PFuzz::fail("settings change when written and read back", QJsonDocument(written).toJson());
    });
    return 0;
}
