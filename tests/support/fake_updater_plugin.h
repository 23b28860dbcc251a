#pragma once

#include "platform/plugins/plugins.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <exception>

// An update framework that checks nothing: it records what it is given and asked, and can be told
// to reject the feed address or to fail checks.
class PFakeUpdaterPlugin : public PUpdaterPlugin
{
    Q_OBJECT
public:
    using PUpdaterPlugin::PUpdaterPlugin;

    void setFeedUrl(const QUrl &url) override;
    void setScheduledCheckInterval(int seconds) override;
    QCoro::Task<void> checkForUpdates(bool interactive) override;
    void setFeedFetcher(FeedFetcher fetcher) override { this->fetcher = std::move(fetcher); }

    // Every call in order: "setFeedUrl:<url>", "setScheduledCheckInterval:<seconds>",
    // "checkForUpdates:interactive" or "checkForUpdates:background".
    QStringList calls;
    QUrl feedUrl;
    int interval = -1;
    FeedFetcher fetcher;

    // When set, setFeedUrl throws it (the framework rejects the address).
    std::exception_ptr rejectFeedUrl;
    // When set, checkForUpdates fails with it.
    std::exception_ptr checkFailure;

Q_SIGNALS:
    void checkRequested(bool interactive);
};
