/*
 * Links the application to the updater plug-in taken from the plug-in registry. setFeedURL
 * installs a fetch closure and the feed address, setScheduledCheckInterval passes the configured
 * interval, and checkForUpdates starts a check. Each call looks the plug-in up again.
 */
#include "app/data/auto_updater_client.h"

#include "platform/backend/bounded_http_client.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugins.h"

AutoUpdaterClient::AutoUpdaterClient(std::shared_ptr<PBoundedHttpClient> httpClient)
    : AutoUpdaterClient(std::move(httpClient), Options{})
{
}

AutoUpdaterClient::AutoUpdaterClient(std::shared_ptr<PBoundedHttpClient> httpClient, Options options)
    : m_httpClient(std::move(httpClient))
    , m_options(options)
{
}

QCoro::Task<QByteArray> AutoUpdaterClient::fetchFeed(std::shared_ptr<PBoundedHttpClient> httpClient, QUrl url,
                                                     std::chrono::milliseconds timeout)
{
    // Without an injected client each fetch makes its own, which this coroutine keeps alive across
    // the await.
    std::shared_ptr<PBoundedHttpClient> client = httpClient ? httpClient : std::make_shared<PBoundedHttpClient>();
    PBoundedHttpSendOptions options;
    options.safety = PHttpRequestSafety::idempotent;
    const PHttpResponse response = co_await client->send(QByteArrayLiteral("GET"), url, timeout, options);
    if (response.statusCode < 200 || response.statusCode > 299)
        throw PClientException(QStringLiteral("Update feed request failed with status %1").arg(response.statusCode), url);
    co_return response.body;
}

QCoro::Task<void> AutoUpdaterClient::setFeedURL(QString feedUrl) const
{
    const auto updater = PPluginRegistry::instance().get<PUpdaterPlugin>();
    // The closure captures the shared client and the timeout by value, so it stays usable after
    // this AutoUpdaterClient is gone.
    updater->setFeedFetcher([client = m_httpClient, timeout = m_options.feedTimeout](QUrl url) {
        return fetchFeed(client, std::move(url), timeout);
    });
    // StrictMode parsing leaves a malformed address invalid, for the plug-in to reject.
    updater->setFeedUrl(QUrl(feedUrl, QUrl::StrictMode));
    co_return;
}

QCoro::Task<void> AutoUpdaterClient::setScheduledCheckInterval() const
{
    const auto updater = PPluginRegistry::instance().get<PUpdaterPlugin>();
    // The seconds are narrowed to int; the default of 3600 fits.
    updater->setScheduledCheckInterval(int(m_options.scheduledCheckInterval.count()));
    co_return;
}

QCoro::Task<void> AutoUpdaterClient::checkForUpdates() const
{
    const auto updater = PPluginRegistry::instance().get<PUpdaterPlugin>();
    co_await updater->checkForUpdates(true);
}
