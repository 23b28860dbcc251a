/*
 * Drives AppLinkNotifier through a fake deep-link plugin and records what it does. init registers
 * the fake plugin in the process-wide plugin registry and collects every log entry through a sink.
 * makeContainer builds a provider container that overrides the logger, the allowed web origins and
 * the navigation callback, so each navigated route lands in m_navigations. Reading the notifier
 * from the container starts the subscription, and handleLink on the plugin then feeds links in.
 * cleanup must empty the registry, or the plugin would still be registered when the next test
 * starts.
 */
#include "app/features/app/domain/app_link_notifier.h"
#include "app/features/app/domain/app_link_providers.h"
#include "app/features/app/ui/router_provider.h"
#include "app/app_config.h"
#include "app/providers/core_providers.h"
#include "app/utils/incoming_links.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"

#include "support/fake_plugins.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QElapsedTimer>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

class TestAppLinkNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void forgetDelayDefaultsToTwoSeconds();
    void incomingLinkReplacesTheLocation();
    void onlyTheLogFormIsLogged();
    void linksFromElsewhereAreRefused_data();
    void linksFromElsewhereAreRefused();
    void configuredOriginsAreThePortalAndTheBackend();
    void duplicateWithinTheWindowIsSkipped();
    void sameLinkNavigatesAgainOnceTheWindowRanOut();
    void alternatingLinksNavigateEveryTime();
    void initialLinkIsHandledAfterTheEventLoopTurns();
    void noInitialLinkNavigatesNowhere();
    void navigationFailureIsLoggedAndLaterLinksWork_data();
    void navigationFailureIsLoggedAndLaterLinksWork();
    void defaultNavigationGoesThroughTheRouter();
    void malformedLinkIsLoggedOnly();
    void missingDeepLinkServiceIsLoggedOnly();
    void disposalEndsTheSubscription();

private:
    std::unique_ptr<ProviderContainer> makeContainer(std::optional<std::chrono::milliseconds> forgetDelay = std::nullopt);
    QList<ParlivoLogger::Entry> entries(ParlivoLogger::Level level) const;
    QStringList messages(ParlivoLogger::Level level) const;

    // Registered in init, and registered again by missingDeepLinkServiceIsLoggedOnly after that
    // test clears the registry.
    std::shared_ptr<PFakeDeepLinkPlugin> m_plugin;
    ParlivoLoggerPtr m_logger;
    // Every entry the logger emits, in arrival order, filled by the sink installed in init.
    QList<ParlivoLogger::Entry> m_entries;
    // Routes passed to the overridden navigation callback, one per successful navigation.
    QStringList m_navigations;
    // Thrown by the recording navigation for the next call, then cleared.
    std::function<void()> m_navigationFailure;
};

void TestAppLinkNotifier::init()
{
    m_plugin = std::make_shared<PFakeDeepLinkPlugin>();
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PDeepLinkPlugin::pluginName), m_plugin);
    m_logger = std::make_shared<ParlivoLogger>(false);
    // The sink captures this; cleanup drops the logger so no sink outlives the test that installed
    // it.
    m_logger->addSink([this](const ParlivoLogger::Entry &entry) { m_entries.append(entry); });
}

void TestAppLinkNotifier::cleanup()
{
    PPluginRegistry::instance().clear();
    m_plugin.reset();
    m_logger.reset();
    m_entries.clear();
    m_navigations.clear();
    // Drops a failure that a test armed but no navigation used up.
    m_navigationFailure = nullptr;
}

std::unique_ptr<ProviderContainer> TestAppLinkNotifier::makeContainer(std::optional<std::chrono::milliseconds> forgetDelay)
{
    std::vector<ProviderOverride> overrides{
        loggerProvider.overrideWithValue(m_logger),
        appLinkWebOriginsProvider.overrideWithValue(QList<QUrl>{QUrl(QStringLiteral("https://portal.parlivo.example/app")),
                                                                QUrl(QStringLiteral("http://127.0.0.1:54321"))}),
        appLinkNavigationProvider.overrideWithValue([this](const QString &route) {
            if (m_navigationFailure) {
                // The failure is swapped out before it runs, so it fires for exactly one
                // navigation and throws before that route is recorded.
                const auto fail = std::exchange(m_navigationFailure, nullptr);
                fail();
            }
            m_navigations.append(route);
        }),
    };
    // Without this override, the provider's default delay of two seconds applies.
    if (forgetDelay)
        overrides.push_back(appLinkForgetDelayProvider.overrideWithValue(*forgetDelay));
    return std::make_unique<ProviderContainer>(std::move(overrides));
}

QList<ParlivoLogger::Entry> TestAppLinkNotifier::entries(ParlivoLogger::Level level) const
{
    QList<ParlivoLogger::Entry> result;
    for (const auto &entry : m_entries)
        if (entry.level == level)
            result.append(entry);
    return result;
}

QStringList TestAppLinkNotifier::messages(ParlivoLogger::Level level) const
{
    QStringList result;
    for (const auto &entry : entries(level))
        result.append(entry.message);
    return result;
}

void TestAppLinkNotifier::forgetDelayDefaultsToTwoSeconds()
{
    // Only the logger is overridden, so the delay comes from the provider's own default.
    ProviderContainer container({loggerProvider.overrideWithValue(m_logger)});
    QCOMPARE(container.read(appLinkForgetDelayProvider), 2000ms);
    QCOMPARE(AppLinkNotifier::defaultForgetDelay, 2000ms);
}

void TestAppLinkNotifier::incomingLinkReplacesTheLocation()
{
    const auto container = makeContainer();
    // Reading the notifier creates it and subscribes to the plugin; no link has arrived yet, so
    // nothing navigates.
    container->notifier(appLinkProvider);
    QVERIFY(m_navigations.isEmpty());

    // A custom-scheme link turns its host and path into the route.
    m_plugin->handleLink(QStringLiteral("parlivo://feedback/abc"));
    QCOMPARE(m_navigations, QStringList{QStringLiteral("/feedback/abc")});

    // A portal link takes its route from the fragment, dropping the page path before it; the query
    // inside the fragment is kept.
    m_plugin->handleLink(QStringLiteral("https://portal.parlivo.example/some/page#/feedback?category=food"));
    QCOMPARE(m_navigations, (QStringList{QStringLiteral("/feedback/abc"), QStringLiteral("/feedback?category=food")}));
    QVERIFY(entries(ParlivoLogger::Level::Error).isEmpty());
}

void TestAppLinkNotifier::onlyTheLogFormIsLogged()
{
    const auto container = makeContainer();
    container->notifier(appLinkProvider);

    const QString secret = QStringLiteral("pkce_5ecret");
    // The secret sits in the query. The route handed to navigation keeps it, but the log must not.
    const QString link = QStringLiteral("parlivo://password-reset/update?token_hash=") + secret + QStringLiteral("&type=recovery");
    m_plugin->handleLink(link);
    m_plugin->handleLink(link);

    QCOMPARE(m_navigations, QStringList{QStringLiteral("/password-reset/update?token_hash=") + secret + QStringLiteral("&type=recovery")});
    // Debug messages carry only the path. The second identical link, still inside the window, is
    // logged as a duplicate instead of navigating.
    QCOMPARE(messages(ParlivoLogger::Level::Debug),
             (QStringList{QStringLiteral("Navigating from app link to /password-reset/update"),
                          QStringLiteral("Skipping duplicate app link: /password-reset/update")}));
    // Checks both the message and the error text of every entry, at every level.
    for (const auto &entry : m_entries) {
        QVERIFY2(!entry.message.contains(secret), qPrintable(entry.message));
        QVERIFY2(!entry.errorText.contains(secret), qPrintable(entry.errorText));
    }
}

void TestAppLinkNotifier::linksFromElsewhereAreRefused_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("followed");
    const QString secret = QStringLiteral("access_token=s3cret");
    // Every row carries the secret query, so the test can check that no log line leaks it, whether
    // the link is followed or refused.
    QTest::newRow("portal") << "https://portal.parlivo.example/feedback?" + secret << true;
    // Host comparison ignores case, but scheme and port must match a configured origin exactly,
    // and a host that merely begins with the portal host is refused.
    QTest::newRow("portal, host in capitals") << "https://PORTAL.parlivo.example/feedback?" + secret << true;
    QTest::newRow("backend") << "http://127.0.0.1:54321/verify-email?" + secret << true;
    QTest::newRow("own scheme") << "parlivo://feedback?" + secret << true;
    QTest::newRow("another host") << "https://evil.example/feedback?" + secret << false;
    QTest::newRow("look-alike host") << "https://portal.parlivo.example.evil.example/feedback?" + secret << false;
    QTest::newRow("portal over http") << "http://portal.parlivo.example/feedback?" + secret << false;
    QTest::newRow("another port") << "https://portal.parlivo.example:8443/feedback?" + secret << false;
    QTest::newRow("backend, another port") << "http://127.0.0.1:54322/feedback?" + secret << false;
    QTest::newRow("other scheme") << "ftp://portal.parlivo.example/feedback?" + secret << false;
    // A 43-character prefix plus maxIncomingLinkLength pad characters puts this row over the
    // limit.
    QTest::newRow("too long") << "parlivo://feedback?" + secret + "&pad=" + QString(maxIncomingLinkLength, QLatin1Char('x'))
                              << false;
    // A sign-in link's parameters, and a link of hundreds more.
    QTest::newRow("sign-in parameters") << "parlivo://login#" + secret
                                               + "&expires_at=1&expires_in=3600&refresh_token=r&token_type=bearer"
                                                 "&type=magiclink&provider_token=p&provider_refresh_token=q&x=1"
                                        << true;
    // Only ten parameter names, p0 to p9, each repeated a hundred times.
    QString many = "parlivo://settings/account?" + secret;
    for (int i = 0; i < 1000; ++i)
        many += QStringLiteral("&p%1=1").arg(i % 10);
    QTest::newRow("a thousand parameters") << many << false;
    // The row is named for semicolons used as parameter separators; forty of them after the secret
    // are refused.
    QTest::newRow("parameters by semicolons") << "parlivo://verify-email?" + secret + QString(40, QLatin1Char(';'))
                                              << false;
    // With the 43-character prefix, maxIncomingLinkLength - 45 pad characters leave the link two
    // under the limit, so it is followed.
    QTest::newRow("longest accepted") << "parlivo://feedback?" + secret + "&pad="
                                             + QString(maxIncomingLinkLength - 45, QLatin1Char('x'))
                                      << true;
}

void TestAppLinkNotifier::linksFromElsewhereAreRefused()
{
    QFETCH(QString, link);
    QFETCH(bool, followed);
    // Guards the data itself: no row marked as followed may be longer than the limit.
    QVERIFY(link.size() <= maxIncomingLinkLength || !followed);
    const auto container = makeContainer();
    container->notifier(appLinkProvider);
    m_plugin->handleLink(link);
    QCOMPARE(m_navigations.size(), followed ? 1 : 0);
    // Each refused link produces exactly one warning, and a followed link produces none.
    QCOMPARE(messages(ParlivoLogger::Level::Warning).size(), followed ? 0 : 1);
    for (const auto &entry : m_entries)
        QVERIFY2(!entry.message.contains(QStringLiteral("s3cret")), qPrintable(entry.message));
}

void TestAppLinkNotifier::configuredOriginsAreThePortalAndTheBackend()
{
    ProviderContainer container({loggerProvider.overrideWithValue(m_logger)});
    const QList<QUrl> origins = container.read(appLinkWebOriginsProvider);
    // With no override, the origins come from the app configuration: the portal URL first, then
    // the backend URL.
    QCOMPARE(origins, configuredLinkOrigins());
    QCOMPARE(origins, (QList<QUrl>{QUrl(QString::fromUtf8(ParlivoConfig::webPortalUrl)),
                                   QUrl(QString::fromUtf8(ParlivoConfig::backendUrl))}));
}

void TestAppLinkNotifier::duplicateWithinTheWindowIsSkipped()
{
    const auto container = makeContainer(); // the default two seconds
    container->notifier(appLinkProvider);

    m_plugin->handleLink(QStringLiteral("parlivo://feedback/abc"));
    // Running the event loop between the two links does not end the window; only the delay does.
    QCoreApplication::processEvents();
    // Another spelling of the same route counts as the same link.
    m_plugin->handleLink(QStringLiteral("https://portal.parlivo.example/feedback/abc"));

    QCOMPARE(m_navigations, QStringList{QStringLiteral("/feedback/abc")});
}

void TestAppLinkNotifier::sameLinkNavigatesAgainOnceTheWindowRanOut()
{
    // Duplicates keep arriving every few milliseconds; they must not extend the window, so the
    // link navigates again once the delay after the first one has passed.
    const auto container = makeContainer(150ms);
    container->notifier(appLinkProvider);
    const QString link = QStringLiteral("parlivo://insights/s1");

    m_plugin->handleLink(link);
    QCOMPARE(m_navigations.size(), 1);
    int handed = 1;
    QElapsedTimer elapsed;
    elapsed.start();
    while (m_navigations.size() < 2 && elapsed.elapsed() < 5000) {
        QTest::qWait(5); // a fixed wait between two duplicates; the loop waits for the second navigation
        m_plugin->handleLink(link);
        ++handed;
    }
    QCOMPARE(m_navigations, (QStringList{QStringLiteral("/insights/s1"), QStringLiteral("/insights/s1")}));
    // The links between the two were skipped.
    QVERIFY2(handed > 2, qPrintable(QString::number(handed)));
}

void TestAppLinkNotifier::alternatingLinksNavigateEveryTime()
{
    const auto container = makeContainer();
    container->notifier(appLinkProvider);

    // With a different link in between, the second feedback link navigates even though it arrives
    // inside the window.
    m_plugin->handleLink(QStringLiteral("parlivo://feedback"));
    m_plugin->handleLink(QStringLiteral("parlivo://qr-codes"));
    m_plugin->handleLink(QStringLiteral("parlivo://feedback"));

    QCOMPARE(m_navigations, (QStringList{QStringLiteral("/feedback"), QStringLiteral("/qr-codes"), QStringLiteral("/feedback")}));
}

void TestAppLinkNotifier::initialLinkIsHandledAfterTheEventLoopTurns()
{
    // Set before the container exists, like a link that launched the app.
    m_plugin->setInitialLink(QStringLiteral("parlivo://verify-delete-account?token=t1"));
    const auto container = makeContainer();
    container->notifier(appLinkProvider);
    // The initial link is not handled while the notifier is being created.
    QVERIFY(m_navigations.isEmpty());

    // QTRY_COMPARE keeps running the event loop until the route arrives or the timeout ends.
    QTRY_COMPARE(m_navigations, QStringList{QStringLiteral("/verify-delete-account?token=t1")});

    // Later links still arrive.
    m_plugin->handleLink(QStringLiteral("parlivo://settings"));
    QCOMPARE(m_navigations.last(), QStringLiteral("/settings"));
}

void TestAppLinkNotifier::noInitialLinkNavigatesNowhere()
{
    const auto container = makeContainer();
    container->notifier(appLinkProvider);
    PTestWait::settleEvents(); // the turns in which an initial link would arrive
    QVERIFY(m_navigations.isEmpty());
    // Without an initial link, nothing is logged either, not even at debug level.
    QVERIFY(m_entries.isEmpty());
}

void TestAppLinkNotifier::navigationFailureIsLoggedAndLaterLinksWork_data()
{
    QTest::addColumn<bool>("ownFailure");
    QTest::addColumn<QString>("typeName");

    // A PStateError is logged under its own type name, while a std::runtime_error is logged under
    // the generic name Exception.
    QTest::newRow("own failure") << true << "StateError";
    QTest::newRow("foreign failure") << false << "Exception";
}

void TestAppLinkNotifier::navigationFailureIsLoggedAndLaterLinksWork()
{
    QFETCH(bool, ownFailure);
    QFETCH(QString, typeName);
    const auto container = makeContainer();
    container->notifier(appLinkProvider);

    if (ownFailure)
        m_navigationFailure = [] { throw PStateError(QStringLiteral("not ready")); };
    else
        m_navigationFailure = [] { throw std::runtime_error("router broke"); };
    // The query holds a value that must stay out of the log, which is why the error text is
    // checked to be empty.
    m_plugin->handleLink(QStringLiteral("parlivo://feedback/abc?secret=1"));
    QVERIFY(m_navigations.isEmpty());
    const auto errors = entries(ParlivoLogger::Level::Error);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().message, QStringLiteral("Failed to handle app link (") + typeName + QLatin1Char(')'));
    QVERIFY(errors.first().errorText.isEmpty());

    m_plugin->handleLink(QStringLiteral("parlivo://settings/account"));
    QCOMPARE(m_navigations, QStringList{QStringLiteral("/settings/account")});
    // The second link adds no error and navigates, so the failure did not leave the notifier
    // stuck.
    QCOMPARE(entries(ParlivoLogger::Level::Error).size(), 1);
}

void TestAppLinkNotifier::defaultNavigationGoesThroughTheRouter()
{
    // With no navigation override, the default navigation reads routerProvider, and the throwing
    // router shows the route goes through it.
    ProviderContainer container({
        loggerProvider.overrideWithValue(m_logger),
        routerProvider.overrideWith(
            [](Ref &) -> std::shared_ptr<PRouter> { throw PUnsupportedError(QStringLiteral("no router in this test")); }),
    });
    container.notifier(appLinkProvider);

    m_plugin->handleLink(QStringLiteral("parlivo://feedback"));
    QCOMPARE(messages(ParlivoLogger::Level::Error), QStringList{QStringLiteral("Failed to handle app link (UnsupportedError)")});
}

void TestAppLinkNotifier::malformedLinkIsLoggedOnly()
{
    const auto container = makeContainer();
    container->notifier(appLinkProvider);

    // The space in the host makes the link fail to parse; only the exception type is logged, and
    // the next link still works.
    m_plugin->handleLink(QStringLiteral("parlivo://not a host/x?token=t"));
    QVERIFY(m_navigations.isEmpty());
    QCOMPARE(messages(ParlivoLogger::Level::Error), QStringList{QStringLiteral("Failed to handle app link (FormatException)")});
    QVERIFY(entries(ParlivoLogger::Level::Error).first().errorText.isEmpty());

    m_plugin->handleLink(QStringLiteral("parlivo://feedback"));
    QCOMPARE(m_navigations, QStringList{QStringLiteral("/feedback")});
}

void TestAppLinkNotifier::missingDeepLinkServiceIsLoggedOnly()
{
    // Cleared before the container is built, so the notifier finds no deep-link plugin.
    PPluginRegistry::instance().clear();
    const auto container = makeContainer();
    container->notifier(appLinkProvider);
    // One event-loop turn is enough for both errors, with the initial-link error logged first.
    QCoreApplication::processEvents();

    QCOMPARE(messages(ParlivoLogger::Level::Error),
             (QStringList{QStringLiteral("Failed to handle initial app link (StateError)"),
                          QStringLiteral("Failed to initialize the deep-link service (StateError)")}));
    for (const auto &entry : entries(ParlivoLogger::Level::Error))
        QVERIFY(entry.errorText.isEmpty());
    QVERIFY(m_navigations.isEmpty());

    // A service registered later is not picked up, and nothing fails.
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PDeepLinkPlugin::pluginName), m_plugin);
    m_plugin->handleLink(QStringLiteral("parlivo://feedback"));
    QVERIFY(m_navigations.isEmpty());
}

void TestAppLinkNotifier::disposalEndsTheSubscription()
{
    m_plugin->setInitialLink(QStringLiteral("parlivo://feedback/abc"));
    auto container = makeContainer();
    container->notifier(appLinkProvider);
    // The container is dropped before the event loop runs, so the queued initial link must not
    // reach navigation.
    container.reset(); // before the launch link's turn came

    QCoreApplication::processEvents();
    // A link arriving after disposal must also be ignored, without logging an error.
    m_plugin->handleLink(QStringLiteral("parlivo://settings"));
    QCoreApplication::processEvents();
    QVERIFY(m_navigations.isEmpty());
    QVERIFY(entries(ParlivoLogger::Level::Error).isEmpty());
}

P_TEST_GUILESS_MAIN(TestAppLinkNotifier)
#include "test_app_link_notifier.moc"
