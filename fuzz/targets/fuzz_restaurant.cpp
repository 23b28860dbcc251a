// A restaurant row of the backend.

#include "app/features/restaurant/domain/restaurant_model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PFuzz::readRow(data, size, [](const QJsonObject &row) {
        // A row that parses is written back with toJson, so a crash while writing any accepted row
        // is found too.
        const RestaurantModel restaurant = RestaurantModel::fromJson(row);
        restaurant.toJson();
    });
    return 0;
}
