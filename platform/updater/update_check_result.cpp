/*
 * Builds results so that each outcome sets only the fields it uses: the item only for
 * UpdateAvailable, the error and failure only for Failed, and the running version for all three.
 */
#include "platform/updater/update_check_result.h"

PUpdateCheckResult PUpdateCheckResult::updateAvailable(PAppcastItem item, QString currentVersion)
{
    PUpdateCheckResult result;
    result.outcome = Outcome::UpdateAvailable;
    result.item = std::move(item);
    result.currentVersion = std::move(currentVersion);
    return result;
}

PUpdateCheckResult PUpdateCheckResult::upToDate(QString currentVersion)
{
    PUpdateCheckResult result;
    result.outcome = Outcome::UpToDate;
    result.currentVersion = std::move(currentVersion);
    return result;
}

PUpdateCheckResult PUpdateCheckResult::failed(std::exception_ptr failure, QString error, QString currentVersion)
{
    PUpdateCheckResult result;
    result.outcome = Outcome::Failed;
    // Kept next to the text so a caller can rethrow the original exception.
    result.failure = std::move(failure);
    result.error = std::move(error);
    result.currentVersion = std::move(currentVersion);
    return result;
}
