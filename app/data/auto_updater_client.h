#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class PBoundedHttpClient;

// The application's side of the host's update framework (the updater plug-in): hands it the feed
// address with the way to fetch it (the bounded HTTP client), the check schedule, and asks it for
// an interactive check. Holds no state of its own.
class AutoUpdaterClient
{
public:
    struct Options
    {
        // The schedule the framework checks the feed on.
        std::chrono::seconds scheduledCheckInterval{3600};
        // Total time one feed fetch may take.
        std::chrono::milliseconds feedTimeout{30000};
    };

    // httpClient: what the feed is fetched with; a client of its own per fetch when null.
    explicit AutoUpdaterClient(std::shared_ptr<PBoundedHttpClient> httpClient = {});
    AutoUpdaterClient(std::shared_ptr<PBoundedHttpClient> httpClient, Options options);

    // Gives the framework the feed address and the feed fetch. Fails when no updater plug-in is
    // registered or it rejects the address.
    QCoro::Task<void> setFeedURL(QString feedUrl) const;
    // Sets the framework's scheduled check interval (3600 seconds).
    QCoro::Task<void> setScheduledCheckInterval() const;
    // Asks the framework to check now in the foreground, showing its own update dialogs.
    QCoro::Task<void> checkForUpdates() const;

    // Fetches the feed with a GET through the bounded client: the default response cap, no retry;
    // a status outside 200–299 fails with PClientException.
    static QCoro::Task<QByteArray> fetchFeed(std::shared_ptr<PBoundedHttpClient> httpClient, QUrl url,
                                             std::chrono::milliseconds timeout);

    const Options &options() const { return m_options; }

private:
    std::shared_ptr<PBoundedHttpClient> m_httpClient;
    Options m_options;
};
