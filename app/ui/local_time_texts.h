#pragma once

#include "app/utils/local_time.h"

// The owner's clock in the general string table's words.
namespace PLocalTime {

// The interface language's "{day}/{month}/{year} at {hour}:{minute}", hour (0 to 23) and minute with
// two digits: 3/7/2025 at 09:05.
QString dateAtTime(const QObject *context, const PUtcTimestamp &time);

} // namespace PLocalTime
