#pragma once

#include "platform/updater/appcast_item.h"

#include <QString>

#include <exception>
#include <optional>

// What one update check found.
struct PUpdateCheckResult
{
    enum class Outcome {
        UpdateAvailable, // `item` is the newest release the running system can take
        UpToDate,
        Failed,          // `error` tells why (the feed could not be fetched or read)
    };

    Outcome outcome = Outcome::UpToDate;
    std::optional<PAppcastItem> item;
    QString error;
    std::exception_ptr failure; // the failure itself, for Failed
    // The running version as shown to people, for the messages.
    QString currentVersion;

    static PUpdateCheckResult updateAvailable(PAppcastItem item, QString currentVersion);
    static PUpdateCheckResult upToDate(QString currentVersion);
    static PUpdateCheckResult failed(std::exception_ptr failure, QString error, QString currentVersion);
};
