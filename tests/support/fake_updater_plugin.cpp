/*
 * Records each updater call before acting on it, so a rejected feed address or a failed check
 * still appears in calls.
 */
#include "support/fake_updater_plugin.h"

void PFakeUpdaterPlugin::setFeedUrl(const QUrl &url)
{
    calls.append(QStringLiteral("setFeedUrl:") + url.toString());
    // A rejected address leaves feedUrl at its previous value.
    if (rejectFeedUrl)
        std::rethrow_exception(rejectFeedUrl);
    feedUrl = url;
}

void PFakeUpdaterPlugin::setScheduledCheckInterval(int seconds)
{
    calls.append(QStringLiteral("setScheduledCheckInterval:") + QString::number(seconds));
    interval = seconds;
}

QCoro::Task<void> PFakeUpdaterPlugin::checkForUpdates(bool interactive)
{
    calls.append(interactive ? QStringLiteral("checkForUpdates:interactive") : QStringLiteral("checkForUpdates:background"));
    // The signal fires before any failure is thrown.
    Q_EMIT checkRequested(interactive);
    if (checkFailure)
        std::rethrow_exception(checkFailure);
    co_return;
}
