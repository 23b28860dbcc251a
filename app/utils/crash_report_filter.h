#pragma once

#include "platform/crash/crash_event.h"

#include <QString>

#include <exception>
#include <optional>

// Decides, for every event the crash-report client is about to send, whether it is sent at all.
// Returns the event unchanged, or nullopt to drop it.
std::optional<PCrashEvent> filterParlivoSentryEvent(PCrashEvent event);

// Whether a failure may go to the crash-report service (authentication failures and network noise
// never do).
bool shouldReportErrorToSentry(const std::exception_ptr &error);

namespace PCrashReportFilter {
// The lower-cased text the event filter searches: a space, then thrown object, exception entries,
// platform, level and tags, separated by single spaces.
QString eventText(const PCrashEvent &event);
} // namespace PCrashReportFilter
