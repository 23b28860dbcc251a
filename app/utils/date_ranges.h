#pragma once

#include "platform/time/utc_timestamp.h"

#include <QDateTime>

// The start of "the last 24 hours": exactly 86 400 seconds before now, not the same wall-clock time
// on the previous day (the two differ across a daylight-saving change). The result keeps the time
// spec of `now`.
QDateTime last24HoursStart(const QDateTime &now);
PUtcTimestamp last24HoursStart(PUtcTimestamp now);
