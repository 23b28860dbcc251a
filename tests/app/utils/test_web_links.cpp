/*
 * Tests how the app resolves its web addresses in three ways: fallbacks built from a website base
 * and a locale, backend lookups in the app_urls table served by a scripted HTTP server, and
 * launching addresses through a URL-launcher plug-in. Lookups go through the application's global
 * container. Each backend test therefore builds one with makeContainer and installs it with
 * setAppContainer, and cleanup undoes both and empties the plug-in registry. The fallback is used
 * when no container is set, when the container lacks start-up's bindings, when the backend fails
 * and when a stored value is refused. The server's request count shows whether the backend was
 * asked.
 */
#include "app/app_config.h"
#include "app/app_startup.h"
#include "app/data/supabase_data_source.h"
#include "app/providers/core_providers.h"
#include "app/utils/web_links.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"

#include "support/fake_plugins.h"
#include "support/fake_url_launcher.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "tests/support/test_log.h"
#include "tests/support/test_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// app_urls as the scripted backend holds it: one active row per key.
PScriptedReply appUrlsReply(const PRecordedRequest &request)
{
    // The query filters with key=eq.<key>; dropping the first three characters leaves the bare
    // key.
    const QString key = request.query.queryItemValue(QStringLiteral("key")).mid(3); // "eq.<key>"
    const QHash<QString, QString> rows{
        {QStringLiteral("privacy"), QStringLiteral("https://legal.example/privacy")},
        {QStringLiteral("terms"), QStringLiteral("https://legal.example/terms")},
        {QStringLiteral("contact"), QStringLiteral("mailto:hello@legal.example")},
        {QStringLiteral("faq"), QStringLiteral("https://help.example/faq")},
        {QStringLiteral("impressum"), QStringLiteral("https://legal.example/imprint")},
        {QStringLiteral("store_macos"), QStringLiteral("https://store.example/parlivo")},
        {QStringLiteral("homepage"), QStringLiteral("javascript:alert(1)")},
    };
    // An unknown key gets an empty array; a known key gets a single row whose German column is
    // null.
    QJsonArray body;
    if (rows.contains(key))
        body.append(QJsonObject{{QStringLiteral("url_en"), rows.value(key)}, {QStringLiteral("url_de"), QJsonValue()}});
    return PScriptedReply::json(200, QJsonDocument(body).toJson());
}
} // namespace

class TestWebLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fallbackAppURL_data();
    void fallbackAppURL();
    void fallbackStoreURL();
    void fallbackUsesBuildSetting();

    void cleanup();
    void withoutContainerNoBackendCall();
    void withoutLookupNoBackendCall();
    void lookupsThroughContainer();
    void unsafeStoredAddressFallsBack();
    void backendFailureFallsBack();
    void launchExternalUrl();
    void launchExternalUrlFailures();
    void launchPortalUrl();

private:
    std::unique_ptr<ProviderContainer> makeContainer(const QUrl &backend);
    template<typename T>
    T await(QCoro::Task<T> task);

    std::shared_ptr<PSupabaseDataSource> m_supabase;
    PTestLog m_log;
};

// Runs after every test. The global container is cleared before the data source it points to is
// disposed, and disposal is awaited. Emptying the singleton registry afterwards means the next
// test starts with no launcher registered.
void TestWebLinks::cleanup()
{
    setAppContainer(nullptr);
    if (m_supabase)
        PTestWait::settle(m_supabase->dispose());
    m_supabase.reset();
    PPluginRegistry::instance().clear();
}

// Builds a data source against the given server with fake storage, preferences and deep-link
// plug-ins, and initialises it. It keeps the data source in m_supabase so cleanup can dispose of
// it. It returns a container holding start-up's bindings plus overrides that point the logger and
// the data source at the test's own. A failed initialisation is only logged as a warning, and the
// test carries on.
std::unique_ptr<ProviderContainer> TestWebLinks::makeContainer(const QUrl &backend)
{
    PSupabaseDataSource::Options options;
    options.backendUrl = backend;
    options.anonKey = QStringLiteral("anon-key");
    options.secureStorage = std::make_shared<PFakeSecureStoragePlugin>();
    options.preferences = std::make_shared<PFakePreferencesPlugin>();
    options.deepLinks = std::make_shared<PFakeDeepLinkPlugin>();
    m_supabase = std::make_shared<PSupabaseDataSource>(options);
    const auto initialized = PTestWait::settle(m_supabase->initialize(m_log.logger));
    if (initialized.error)
        qWarning() << "backend set-up failed:" << PErrors::text(initialized.error);
    // Bound as start-up binds it.
    std::vector<ProviderOverride> overrides = PAppStartup::bindings();
    overrides.push_back(loggerProvider.overrideWithValue(m_log.logger));
    overrides.push_back(supabaseDataSourceProvider.overrideWithValue(m_supabase));
    return std::make_unique<ProviderContainer>(std::move(overrides));
}

// Waits for the task to settle. On failure it logs the error and returns a default-constructed T
// (an empty string or URL, or false), so the comparison that follows fails on a visible value
// instead of the test throwing.
template<typename T>
T TestWebLinks::await(QCoro::Task<T> task)
{
    auto settled = PTestWait::settle(std::move(task));
    if (settled.error) {
        qWarning() << "unexpected failure:" << PErrors::text(settled.error);
        return T{};
    }
    return *settled.value;
}

// Any German tag, whatever its region, picks the German path; every other language, and an empty
// tag, picks the English one. The homepage is the base itself. Keys match exactly, so an unknown
// or differently cased key gives an empty string.
void TestWebLinks::fallbackAppURL_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("homepage de") << "homepage" << "de" << "https://site.example";
    QTest::newRow("homepage en") << "homepage" << "en-US" << "https://site.example";
    QTest::newRow("privacy de") << "privacy" << "de-DE" << "https://site.example/de/datenschutz";
    QTest::newRow("privacy en") << "privacy" << "en" << "https://site.example/en/privacy";
    QTest::newRow("privacy fr") << "privacy" << "fr" << "https://site.example/en/privacy";
    QTest::newRow("terms de") << "terms" << "de-AT" << "https://site.example/de/agb";
    QTest::newRow("terms en") << "terms" << "en-GB" << "https://site.example/en/terms";
    QTest::newRow("impressum de") << "impressum" << "de" << "https://site.example/de/impressum";
    QTest::newRow("impressum en") << "impressum" << "es" << "https://site.example/en/legal";
    QTest::newRow("faq de") << "faq" << "de-CH" << "https://site.example/de/faq";
    QTest::newRow("faq en") << "faq" << "it" << "https://site.example/en/faq";
    QTest::newRow("contact de") << "contact" << "de" << "https://site.example/de/kontakt";
    QTest::newRow("contact en") << "contact" << "nl" << "https://site.example/en/contact";
    QTest::newRow("store de") << "store_macos" << "de" << "https://site.example/de/download";
    QTest::newRow("store en") << "store_macos" << "ja" << "https://site.example/en/download";
    QTest::newRow("unknown key") << "store_windows" << "de" << "";
    QTest::newRow("key is exact") << "Privacy" << "en" << "";
    QTest::newRow("undetermined locale") << "privacy" << "" << "https://site.example/en/privacy";
    // Only the language counts, after deprecated codes are replaced; "iw" is Hebrew, not German.
    QTest::newRow("deprecated code") << "faq" << "iw" << "https://site.example/en/faq";
}

void TestWebLinks::fallbackAppURL()
{
    QFETCH(QString, key);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // The three-argument form takes the base explicitly, so these rows do not depend on the
    // build's website setting.
    QCOMPARE(::fallbackAppURL(key, PLocale::fromTag(locale), QStringLiteral("https://site.example")), expected);
}

void TestWebLinks::fallbackStoreURL()
{
    QCOMPARE(::fallbackStoreURL(PLocale(u"de"), QStringLiteral("https://site.example")),
             QStringLiteral("https://site.example/de/download"));
    // Portuguese has no path of its own, so a Brazilian locale gets the English download page.
    QCOMPARE(::fallbackStoreURL(PLocale(u"pt", u"BR"), QStringLiteral("https://site.example")),
             QStringLiteral("https://site.example/en/download"));
}

// Without a base argument, both functions use the website address from the build configuration.
void TestWebLinks::fallbackUsesBuildSetting()
{
    const QString website = QString::fromUtf8(ParlivoConfig::websiteUrl);
    QCOMPARE(::fallbackAppURL(QStringLiteral("privacy"), PLocale(u"en")), website + QStringLiteral("/en/privacy"));
    QCOMPARE(::fallbackStoreURL(PLocale(u"de")), website + QStringLiteral("/de/download"));
}

void TestWebLinks::withoutContainerNoBackendCall()
{
    PScriptedHttpServer server;
    server.setDefaultReply(PScriptedReply::json(200, "[]"));
    auto container = makeContainer(server.url());
    // Counted after makeContainer, whose initialisation may send requests of its own, so only the
    // lookups below are measured.
    const int before = server.requestCount();
    const QString website = QString::fromUtf8(ParlivoConfig::websiteUrl);
    // Start-up has not set the application's container yet.
    QCOMPARE(await(getAppURL(QStringLiteral("privacy"), PLocale(u"de"))), website + QStringLiteral("/de/datenschutz"));
    QCOMPARE(await(getStoreURL(PLocale(u"en"))), website + QStringLiteral("/en/download"));
    // An unknown key still gives an empty string, again without asking the backend.
    QCOMPARE(await(getAppURL(QStringLiteral("unknown"), PLocale(u"en"))), QString());
    QCOMPARE(server.requestCount(), before);
}

void TestWebLinks::withoutLookupNoBackendCall()
{
    PScriptedHttpServer server;
    server.route("GET", QStringLiteral("/rest/v1/app_urls"), &appUrlsReply);
    auto bound = makeContainer(server.url());
    // A container without start-up's bindings has nowhere to look addresses up.
    ProviderContainer container(std::vector<ProviderOverride>{loggerProvider.overrideWithValue(m_log.logger),
                                                              supabaseDataSourceProvider.overrideWithValue(m_supabase)});
    // This bare container becomes the global one, while the bound container stays alive but
    // unused.
    setAppContainer(&container);
    const int before = server.requestCount();
    const QString website = QString::fromUtf8(ParlivoConfig::websiteUrl);
    QCOMPARE(await(getPrivacyPolicyURL(PLocale(u"en"))), QUrl(website + QStringLiteral("/en/privacy")));
    QCOMPARE(server.requestCount(), before);
    // Once the global container is the bound one, the same call reaches the scripted table.
    setAppContainer(bound.get());
    QCOMPARE(await(getPrivacyPolicyURL(PLocale(u"en"))), QUrl(QStringLiteral("https://legal.example/privacy")));
}

void TestWebLinks::lookupsThroughContainer()
{
    PScriptedHttpServer server;
    server.route("GET", QStringLiteral("/rest/v1/app_urls"), &appUrlsReply);
    auto container = makeContainer(server.url());
    setAppContainer(container.get());
    const PLocale en(u"en");
    // Each getter asks for its own key. The last request's query shows that the store address is
    // looked up under store_macos.
    QCOMPARE(await(getAppURL(QStringLiteral("privacy"), en)), QStringLiteral("https://legal.example/privacy"));
    QCOMPARE(await(getPrivacyPolicyURL(en)), QUrl(QStringLiteral("https://legal.example/privacy")));
    QCOMPARE(await(getTermsAndConditionsURL(en)), QUrl(QStringLiteral("https://legal.example/terms")));
    QCOMPARE(await(getContactURL(en)), QUrl(QStringLiteral("mailto:hello@legal.example")));
    QCOMPARE(await(getFaqURL(en)), QUrl(QStringLiteral("https://help.example/faq")));
    QCOMPARE(await(getImpressumURL(en)), QUrl(QStringLiteral("https://legal.example/imprint")));
    QCOMPARE(await(getStoreURL(en)), QStringLiteral("https://store.example/parlivo"));
    // Looked up anew on every call.
    const int before = server.requestCount();
    QCOMPARE(await(getStoreURL(en)), QStringLiteral("https://store.example/parlivo"));
    QCOMPARE(server.requestCount(), before + 1);
    QCOMPARE(server.lastRequest().query.queryItemValue(QStringLiteral("key")), QStringLiteral("eq.store_macos"));
}

void TestWebLinks::unsafeStoredAddressFallsBack()
{
    PScriptedHttpServer server;
    server.route("GET", QStringLiteral("/rest/v1/app_urls"), &appUrlsReply);
    auto container = makeContainer(server.url());
    setAppContainer(container.get());
    // Emptied, so the warning searched for below can only come from this lookup.
    m_log.clear();
    // The stored homepage value uses a script scheme, so it is refused. The homepage fallback, the
    // build's website itself, is returned, and a warning names the key.
    QCOMPARE(await(getAppURL(QStringLiteral("homepage"), PLocale(u"en"))), QString::fromUtf8(ParlivoConfig::websiteUrl));
    QVERIFY(std::any_of(m_log.entries.begin(), m_log.entries.end(), [](const ParlivoLogger::Entry &entry) {
        return entry.level == ParlivoLogger::Level::Warning && entry.message.contains(QStringLiteral("key=homepage"));
    }));
}

void TestWebLinks::backendFailureFallsBack()
{
    PScriptedHttpServer server;
    // Every request, whatever its path, is answered with 503.
    server.setDefaultReply(PScriptedReply::json(503, R"({"message":"unavailable"})"));
    auto container = makeContainer(server.url());
    setAppContainer(container.get());
    const QString website = QString::fromUtf8(ParlivoConfig::websiteUrl);
    QCOMPARE(await(getFaqURL(PLocale(u"de"))), QUrl(website + QStringLiteral("/de/faq")));
    QCOMPARE(await(getStoreURL(PLocale(u"de"))), website + QStringLiteral("/de/download"));
    // At least one request per lookup shows that the backend was tried before each fallback; more
    // than one per lookup is allowed.
    QVERIFY(server.requestCount() >= 2);
}

void TestWebLinks::launchExternalUrl()
{
    // The fake launcher records every address it is given and answers with its configured result.
    auto launcher = std::make_shared<PFakeUrlLauncher>();
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), launcher);
    const QUrl mail(QStringLiteral("mailto:hello@parlivo.example"));
    QCOMPARE(await(launchExternalURL(mail)), true);
    // A false answer from the plug-in arrives as false, not as an error, and the address is still
    // recorded.
    launcher->setResult(false);
    QCOMPARE(await(launchExternalURL(QUrl(QStringLiteral("https://parlivo.example")))), false);
    QCOMPARE(launcher->launched(), (QList<QUrl>{mail, QUrl(QStringLiteral("https://parlivo.example"))}));
}

// Relies on cleanup having emptied the registry after launchExternalUrl; otherwise the launcher
// registered there would answer the first call.
void TestWebLinks::launchExternalUrlFailures()
{
    // No URL plug-in registered.
    QVERIFY(PErrors::as<PStateError>(PTestWait::settle(launchExternalURL(QUrl(QStringLiteral("https://a.example")))).error));
    // The plug-in's own failure reaches the caller.
    auto launcher = std::make_shared<PFakeUrlLauncher>();
    launcher->setError(std::make_exception_ptr(PGeneralException(QStringLiteral("could not launch"))));
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), launcher);
    const auto settled = PTestWait::settle(launchExternalURL(QUrl(QStringLiteral("https://a.example"))));
    QVERIFY(PErrors::as<PGeneralException>(settled.error));
}

void TestWebLinks::launchPortalUrl()
{
    auto launcher = std::make_shared<PFakeUrlLauncher>();
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), launcher);
    // Opens the portal address from the build configuration; the caller passes no address.
    QCOMPARE(await(launchPortalURL()), true);
    QCOMPARE(launcher->launched(), QList<QUrl>{QUrl(QString::fromUtf8(ParlivoConfig::webPortalUrl))});
}

P_TEST_GUILESS_MAIN(TestWebLinks)
#include "test_web_links.moc"
