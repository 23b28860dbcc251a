#pragma once

#include "platform/plugins/plugins.h"
#include "platform/updater/appcast_updater.h"

#include <memory>

class PUpdatePresenter;

// The host's update framework: the appcast check of platform/updater with its message boxes.
// The running version and build come from the application's version ("1.4.0+42"); the system
// version is compared with a release's minimum system version only on macOS, the system the feed
// is made for; on any other system only releases whose download names that system are offered.
class PHostUpdaterPlugin : public PUpdaterPlugin
{
    Q_OBJECT
public:
    explicit PHostUpdaterPlugin(QObject *parent = nullptr);
    PHostUpdaterPlugin(PAppcastUpdater::RunningApp running, std::shared_ptr<PUpdatePresenter> presenter,
                       QObject *parent = nullptr);
    ~PHostUpdaterPlugin() override;

    // Throws PArgumentError for an address that is not http or https.
    void setFeedUrl(const QUrl &url) override;
    // Throws PArgumentError for a negative interval; 0 stops the scheduled checks.
    void setScheduledCheckInterval(int seconds) override;
    // Fails with the check's failure (after an interactive check has shown it), or PStateError
    // before a feed URL and a fetch function are set.
    QCoro::Task<void> checkForUpdates(bool interactive) override;
    void setFeedFetcher(FeedFetcher fetcher) override;

    PAppcastUpdater &updater() { return m_updater; }

    // The running application as the host describes it.
    static PAppcastUpdater::RunningApp currentApp();

private:
    PAppcastUpdater m_updater;
};
