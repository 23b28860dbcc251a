/*
 * Tests AutoUpdaterClient, which forwards the feed address, check interval and interactive checks
 * to the updater plugin found in PPluginRegistry, and its static fetchFeed, which downloads a
 * feed. init registers a new PFakeUpdaterPlugin under the updater plugin name before each test.
 * The fake records calls and arguments and can be made to fail, and cleanup empties the registry.
 * Feed downloads run against PScriptedHttpServer.
 */
#include "app/data/auto_updater_client.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"

#include "support/fake_updater_plugin.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QTest>

using namespace std::chrono_literals;

class TestAutoUpdaterClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void defaults();
    void setFeedUrlHandsOverAddressAndFetch();
    void rejectedFeedUrlFails();
    void scheduledInterval();
    void interactiveCheck();
    void withoutUpdaterPluginEveryCallFails();
    void fetchReadsFeed();
    void fetchFailures_data();
    void fetchFailures();
    void fetchTimesOut();

private:
    std::shared_ptr<PFakeUpdaterPlugin> m_plugin;
};

void TestAutoUpdaterClient::init()
{
    m_plugin = std::make_shared<PFakeUpdaterPlugin>();
    // A new fake per test keeps recorded calls and failure settings from leaking between tests.
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUpdaterPlugin::pluginName), m_plugin);
}

void TestAutoUpdaterClient::cleanup()
{
    PPluginRegistry::instance().clear();
    m_plugin.reset();
}

void TestAutoUpdaterClient::defaults()
{
    const AutoUpdaterClient client;
    // The default options are hourly scheduled checks and a 30-second feed timeout.
    QCOMPARE(client.options().scheduledCheckInterval, 3600s);
    QCOMPARE(client.options().feedTimeout, 30000ms);
}

void TestAutoUpdaterClient::setFeedUrlHandsOverAddressAndFetch()
{
    PScriptedHttpServer server;
    // Only this path is routed, so the fetcher must request the exact feed address.
    server.route("GET", QStringLiteral("/downloads/appcast-macos.xml"), [](const PRecordedRequest &) {
        return PScriptedReply::content(200, "application/xml", "<rss/>");
    });
    const QString feed = server.url(QStringLiteral("/downloads/appcast-macos.xml")).toString();

    const AutoUpdaterClient client(std::make_shared<PBoundedHttpClient>());
    const auto settled = PTestWait::settle(client.setFeedURL(feed));
    QVERIFY(!settled.error);
    // setFeedURL makes one plugin call with the address and also hands over a fetcher.
    QCOMPARE(m_plugin->calls, QStringList{QStringLiteral("setFeedUrl:") + feed});
    QCOMPARE(m_plugin->feedUrl, QUrl(feed));
    QVERIFY(m_plugin->fetcher);

    // The framework fetches through what it was handed.
    const auto fetched = PTestWait::settle(m_plugin->fetcher(QUrl(feed)));
    QVERIFY2(!fetched.error, qPrintable(PErrors::text(fetched.error)));
    QCOMPARE(*fetched.value, QByteArray("<rss/>"));
    QCOMPARE(server.requestCount(), 1);
}

void TestAutoUpdaterClient::rejectedFeedUrlFails()
{
    // An error that the plugin raises for the address reaches the caller with its type intact.
    m_plugin->rejectFeedUrl = std::make_exception_ptr(PArgumentError(QStringLiteral("Must be an http or https address.")));
    const auto settled = PTestWait::settle(AutoUpdaterClient().setFeedURL(QStringLiteral("file:///tmp/appcast.xml")));
    QVERIFY(PErrors::as<PArgumentError>(settled.error));
}

void TestAutoUpdaterClient::scheduledInterval()
{
    QVERIFY(!PTestWait::settle(AutoUpdaterClient().setScheduledCheckInterval()).error);
    // The interval reaches the plugin in whole seconds: the default 3600 s gives 3600, and 5 s
    // gives 5.
    QCOMPARE(m_plugin->interval, 3600);

    AutoUpdaterClient::Options options;
    options.scheduledCheckInterval = 5s;
    QVERIFY(!PTestWait::settle(AutoUpdaterClient({}, options).setScheduledCheckInterval()).error);
    QCOMPARE(m_plugin->interval, 5);
}

void TestAutoUpdaterClient::interactiveCheck()
{
    QVERIFY(!PTestWait::settle(AutoUpdaterClient().checkForUpdates()).error);
    // checkForUpdates asks the plugin for an interactive check, and a plugin failure arrives with
    // its own exception type.
    QCOMPARE(m_plugin->calls, QStringList{QStringLiteral("checkForUpdates:interactive")});

    m_plugin->checkFailure = std::make_exception_ptr(PClientSocketException(QStringLiteral("Connection refused")));
    const auto settled = PTestWait::settle(AutoUpdaterClient().checkForUpdates());
    QVERIFY(PErrors::as<PClientSocketException>(settled.error));
}

void TestAutoUpdaterClient::withoutUpdaterPluginEveryCallFails()
{
    // With the registry emptied, each of the three calls settles with PStateError.
    PPluginRegistry::instance().clear();
    const AutoUpdaterClient client;
    QVERIFY(PErrors::as<PStateError>(PTestWait::settle(client.setFeedURL(QStringLiteral("https://a.example/x.xml"))).error));
    QVERIFY(PErrors::as<PStateError>(PTestWait::settle(client.setScheduledCheckInterval()).error));
    QVERIFY(PErrors::as<PStateError>(PTestWait::settle(client.checkForUpdates()).error));
}

void TestAutoUpdaterClient::fetchReadsFeed()
{
    PScriptedHttpServer server;
    // A content type with a charset is accepted, and the body comes back byte for byte.
    server.enqueue(PScriptedReply::content(200, "text/xml; charset=utf-8", "<rss version=\"2.0\"/>"));
    // Without a client of its own the fetch makes one for itself.
    const auto settled = PTestWait::settle(AutoUpdaterClient::fetchFeed({}, server.url(QStringLiteral("/feed.xml")), 5s));
    QVERIFY2(!settled.error, qPrintable(PErrors::text(settled.error)));
    QCOMPARE(*settled.value, QByteArray("<rss version=\"2.0\"/>"));
    QCOMPARE(server.lastRequest().method, QByteArray("GET"));
}

void TestAutoUpdaterClient::fetchFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("errorType");
    // A non-2xx status gives a ClientException that mentions the code. A 200 body of 2^20 + 1
    // bytes is over the client's cap and gives PHttpResponseTooLargeException.
    QTest::newRow("not found") << 404 << QByteArray("<html>Not found</html>") << "ClientException";
    QTest::newRow("server error") << 503 << QByteArray() << "ClientException";
    QTest::newRow("over the cap") << 200 << QByteArray(1048577, 'x') << "PHttpResponseTooLargeException";
}

void TestAutoUpdaterClient::fetchFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, errorType);
    PScriptedHttpServer server;
    server.setDefaultReply(PScriptedReply::content(status, "application/xml", body));
    // An explicit PBoundedHttpClient is passed here, unlike in fetchReadsFeed.
    auto http = std::make_shared<PBoundedHttpClient>();
    const auto settled = PTestWait::settle(AutoUpdaterClient::fetchFeed(http, server.url(QStringLiteral("/feed.xml")), 5s));
    QVERIFY(settled.error);
    QCOMPARE(PErrors::typeName(settled.error), errorType);
    if (status != 200)
        QVERIFY(PErrors::text(settled.error).contains(QString::number(status)));
    QCOMPARE(server.requestCount(), 1); // no retry
}

void TestAutoUpdaterClient::fetchTimesOut()
{
    PScriptedHttpServer server;
    PScriptedReply held = PScriptedReply::content(200, "application/xml", "<rss/>");
    // The held reply is not sent before the 100 ms limit, so fetchFeed settles with
    // PTimeoutException.
    held.holdUntilReleased = true;
    server.setDefaultReply(held);
    const auto settled =
        PTestWait::settle(AutoUpdaterClient::fetchFeed(std::make_shared<PBoundedHttpClient>(), server.url(), 100ms));
    QVERIFY(PErrors::as<PTimeoutException>(settled.error));
    // Releasing the held reply lets the server send it after the fetch has given up.
    server.releaseHeld();
}

P_TEST_GUILESS_MAIN(TestAutoUpdaterClient)
#include "test_auto_updater_client.moc"
