#pragma once

#include "platform/updater/appcast_item.h"
#include "platform/updater/update_check_result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PUpdatePresenter;

// The application's update check against an appcast feed: fetches the feed (through the fetch
// function it is given), reads it, finds the newest release the running system can take that is
// newer than the running application, and hands the outcome to the presenter. It checks on request
// and, once a feed and an interval are set, on its own every interval. It never downloads or runs
// a release itself: the presenter only offers the release's page in the browser.
class PAppcastUpdater : public QObject
{
    Q_OBJECT
public:
    // Fetches the feed's bytes; fails with the client's exceptions.
    using FeedFetcher = std::function<QCoro::Task<QByteArray>(QUrl)>;

    struct RunningApp
    {
        QString name;          // "Parlivo", for the messages
        QString version;       // "1.4.0"
        QString buildNumber;   // "42"
        QString systemVersion; // the operating system's version; empty when it is not the feed's system
        // "macos", "windows" or "linux": only downloads for this system are offered; empty offers all.
        QString operatingSystem{};
    };

    explicit PAppcastUpdater(RunningApp running, QObject *parent = nullptr);
    ~PAppcastUpdater() override;

    const RunningApp &runningApp() const { return m_running; }

    void setFeedFetcher(FeedFetcher fetcher);
    bool hasFeedFetcher() const { return static_cast<bool>(m_fetcher); }
    // The presenter is shared with whoever made it; none means outcomes are only reported by signal.
    void setPresenter(std::shared_ptr<PUpdatePresenter> presenter);

    // Throws PArgumentError unless the URL is a valid http or https address.
    void setFeedUrl(const QUrl &url);
    QUrl feedUrl() const { return m_feedUrl; }

    // A positive interval starts the scheduled checks (once a feed URL is set); zero stops them.
    // Throws PArgumentError for a negative interval.
    void setScheduledCheckInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds scheduledCheckInterval() const { return m_interval; }
    bool isCheckScheduled() const { return m_timer.isActive(); }

    // Checks the feed now and presents the outcome. A fetch or read failure is an outcome (Failed),
    // not an exception; a missing feed URL or fetch function throws PStateError.
    QCoro::Task<PUpdateCheckResult> checkForUpdates(bool interactive);

    // The newest item for the running system that is newer than the running application and whose
    // minimum system version the running system meets; nullopt when there is none.
    static std::optional<PAppcastItem> newestUpdate(const QList<PAppcastItem> &items, const RunningApp &running);
    // Whether the item is newer than the given version and build: the displayed versions decide
    // when both are versions and differ; otherwise the item's build version against the build number.
    static bool isNewer(const PAppcastItem &item, const QString &version, const QString &buildNumber);

Q_SIGNALS:
    void checkFinished(const PUpdateCheckResult &result, bool interactive);

private:
    void updateSchedule();
    void runScheduledCheck();
    QCoro::Task<void> scheduledCheck();

    RunningApp m_running;
    FeedFetcher m_fetcher;
    std::shared_ptr<PUpdatePresenter> m_presenter;
    QUrl m_feedUrl;
    std::chrono::milliseconds m_interval{0};
    QTimer m_timer;
    int m_checksInFlight = 0;
};
