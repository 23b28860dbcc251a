#include "app/utils/date_ranges.h"

#include <chrono>

namespace {
constexpr qint64 secondsIn24Hours = 86400;
}

QDateTime last24HoursStart(const QDateTime &now)
{
    // addSecs counts elapsed seconds, also in a zone with daylight-saving time.
    return now.addSecs(-secondsIn24Hours);
}

PUtcTimestamp last24HoursStart(PUtcTimestamp now)
{
    return now - std::chrono::seconds(secondsIn24Hours);
}
