/*
 * Tests PAppUrlRepository::getUrl, which reads a stored address for a key and locale or else
 * returns the caller's fallback, and its isOpenableUrl filter. demoRows runs against a local
 * development backend with seeded rows, started once per test case. The other tests script replies
 * with PScriptedHttpServer and also inspect the request. connect builds a fresh data source and
 * repository per test, sharing one logger whose sink collects entries into m_entries, so each test
 * checks just the warnings and debug lines of its own call. cleanup disposes the data source and
 * clears the entries.
 */
#include "app/data/supabase_data_source.h"
#include "app/data/app_url_repository.h"

#include "support/devserver_launcher.h"
#include "support/test_backend.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QTest>

namespace {
// Passed to the development backend as its site URL, so the seeded rows' addresses start with it.
const QString site = QStringLiteral("https://site.example");
// Handed to every getUrl call, and expected back whenever no usable address is found.
const QString fallback = QStringLiteral("https://fallback.example/en/privacy");
} // namespace

class TestAppUrlRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // Against the local backend and its demo rows.
    void demoRows_data();
    void demoRows();

    // Rows as the backend might hold them.
    void queryAsksForActiveRowOfKey();
    void columnChoice_data();
    void columnChoice();
    void onlyWebAndMailAddresses_data();
    void onlyWebAndMailAddresses();
    void failureGivesFallbackAndWarning_data();
    void failureGivesFallbackAndWarning();

private:
    std::unique_ptr<PAppUrlRepository> connect(const QUrl &url, const QString &anonKey);
    QString getUrl(PAppUrlRepository &repository, const QString &key, const QString &localeTag);
    QStringList messages(ParlivoLogger::Level level) const;

    std::unique_ptr<PDevServerLauncher> m_devServer;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
    QList<ParlivoLogger::Entry> m_entries;
};

void TestAppUrlRepository::initTestCase()
{
    m_devServer = std::make_unique<PDevServerLauncher>(
        PDevServerLauncher::Options{true, true, {QStringLiteral("--site-url"), site}});
    QVERIFY2(m_devServer->start(), qPrintable(m_devServer->errorString()));
    m_logger = std::make_shared<ParlivoLogger>(false);
    // The sink captures every logged entry, and messages() later filters them by level.
    m_logger->addSink([this](const ParlivoLogger::Entry &entry) { m_entries.append(entry); });
}

void TestAppUrlRepository::cleanup()
{
    // The data source made by connect is disposed after every test, so the next test's connect
    // starts without it.
    PTestDataSource::dispose(m_supabase);
    m_entries.clear();
}

void TestAppUrlRepository::cleanupTestCase()
{
    if (m_devServer)
        m_devServer->stop();
}

std::unique_ptr<PAppUrlRepository> TestAppUrlRepository::connect(const QUrl &url, const QString &anonKey)
{
    PTestDataSourceSetup setup;
    setup.url = url;
    setup.anonKey = anonKey;
    m_supabase = PTestDataSource::make(setup, m_logger);
    // Entries are cleared after the data source is made, so messages logged while setting it up
    // are not counted by the test's assertions.
    m_entries.clear();
    return std::make_unique<PAppUrlRepository>(m_supabase, m_logger);
}

QString TestAppUrlRepository::getUrl(PAppUrlRepository &repository, const QString &key, const QString &localeTag)
{
    // On error the text <failed> is returned, so QCOMPARE reports a mismatch instead of the code
    // dereferencing an empty value.
    const auto settled = PTestWait::settle(repository.getUrl(key, PLocale::fromTag(localeTag), fallback));
    if (settled.error) {
        qWarning() << "getUrl failed:" << PErrors::text(settled.error);
        return QStringLiteral("<failed>");
    }
    return *settled.value;
}

QStringList TestAppUrlRepository::messages(ParlivoLogger::Level level) const
{
    QStringList result;
    for (const auto &entry : m_entries)
        if (entry.level == level)
            result.append(entry.message);
    return result;
}

void TestAppUrlRepository::demoRows_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // The region in a tag is ignored: de-DE reads the German column and en-US the English one.
    QTest::newRow("privacy de") << "privacy" << "de-DE" << site + "/de/datenschutz";
    QTest::newRow("privacy en") << "privacy" << "en-US" << site + "/en/privacy";
    // Only url_en and url_de are selected: French reads the English column.
    QTest::newRow("privacy fr") << "privacy" << "fr" << site + "/en/privacy";
    QTest::newRow("store de") << "store_macos" << "de" << site + "/de/download";
    QTest::newRow("impressum en") << "impressum" << "en" << site + "/en/legal";
    // A key with no row gives the fallback, and demoRows shows that this logs no warning.
    QTest::newRow("no row for key") << "store_windows" << "de" << fallback;
}

void TestAppUrlRepository::demoRows()
{
    QFETCH(QString, key);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    auto repository = connect(m_devServer->url(), m_devServer->anonKey());
    QCOMPARE(getUrl(*repository, key, locale), expected);
    QVERIFY(messages(ParlivoLogger::Level::Warning).isEmpty());
}

void TestAppUrlRepository::queryAsksForActiveRowOfKey()
{
    PScriptedHttpServer server;
    // A single queued empty array; a request count of 1 confirms that getUrl sends exactly one
    // request.
    server.enqueue(PScriptedReply::json(200, "[]"));
    auto repository = connect(server.url(), QStringLiteral("anon-key"));
    QCOMPARE(getUrl(*repository, QStringLiteral("faq"), QStringLiteral("de")), fallback);

    QCOMPARE(server.requestCount(), 1);
    const PRecordedRequest request = server.lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QStringLiteral("/rest/v1/app_urls"));
    // Only the two language columns are selected, filtered in PostgREST eq syntax to the key and
    // to active rows.
    QCOMPARE(request.query.queryItemValue(QStringLiteral("select")), QStringLiteral("url_en,url_de"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("key")), QStringLiteral("eq.faq"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("is_active")), QStringLiteral("eq.true"));
    QVERIFY(messages(ParlivoLogger::Level::Warning).isEmpty());
}

void TestAppUrlRepository::columnChoice_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // de-AT still selects the German column by its language.
    QTest::newRow("german column")
        << QByteArray(R"([{"url_en":"https://a.example/en","url_de":"https://a.example/de"}])") << "de-AT"
        << "https://a.example/de";
    // An empty string and a null in the German column both fall back to the English column.
    QTest::newRow("german empty, english set")
        << QByteArray(R"([{"url_en":"https://a.example/en","url_de":""}])") << "de" << "https://a.example/en";
    QTest::newRow("german null, english set")
        << QByteArray(R"([{"url_en":"https://a.example/en","url_de":null}])") << "de" << "https://a.example/en";
    QTest::newRow("english locale") << QByteArray(R"([{"url_en":"https://a.example/en","url_de":"https://a.example/de"}])")
                                    << "en-GB" << "https://a.example/en";
    // French reads the English column alone, so an empty English value gives the fallback even
    // though German is set.
    QTest::newRow("french, english empty") << QByteArray(R"([{"url_en":"","url_de":"https://a.example/de"}])") << "fr"
                                           << fallback;
    QTest::newRow("both empty") << QByteArray(R"([{"url_en":"","url_de":""}])") << "de" << fallback;
    // Missing columns and an empty result are treated like empty values, without a warning.
    QTest::newRow("columns missing") << QByteArray(R"([{}])") << "de" << fallback;
    QTest::newRow("no row") << QByteArray("[]") << "en" << fallback;
    QTest::newRow("mail address") << QByteArray(R"([{"url_en":"mailto:hello@parlivo.example","url_de":null}])") << "en"
                                  << "mailto:hello@parlivo.example";
}

void TestAppUrlRepository::columnChoice()
{
    QFETCH(QByteArray, rows);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    PScriptedHttpServer server;
    // The default reply answers every request, whatever its query.
    server.setDefaultReply(PScriptedReply::json(200, rows));
    auto repository = connect(server.url(), QStringLiteral("anon-key"));
    QCOMPARE(getUrl(*repository, QStringLiteral("privacy"), locale), expected);
    QVERIFY(messages(ParlivoLogger::Level::Warning).isEmpty());
}

// Rows for isOpenableUrl: http and https with a host (scheme case ignored) and mailto with an
// address pass, and every other row here is rejected.
void TestAppUrlRepository::onlyWebAndMailAddresses_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("handedOut");
    QTest::newRow("https") << "https://a.example/en/privacy" << true;
    QTest::newRow("http") << "http://a.example/en/privacy" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://a.example/en/privacy" << true;
    QTest::newRow("mailto") << "mailto:hello@a.example" << true;
    QTest::newRow("script") << "javascript:alert(document.cookie)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("custom scheme") << "parlivo://settings" << false;
    QTest::newRow("ftp") << "ftp://a.example/file" << false;
    QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << false;
    QTest::newRow("no scheme") << "www.a.example/privacy" << false;
    // A web address without a host and a mailto without an address are rejected as well.
    QTest::newRow("web without host") << "https:///privacy" << false;
    QTest::newRow("empty mailto") << "mailto:" << false;
}

void TestAppUrlRepository::onlyWebAndMailAddresses()
{
    QFETCH(QString, stored);
    QFETCH(bool, handedOut);
    // The predicate is checked directly and then through getUrl, which shows that getUrl applies
    // it to stored rows.
    QCOMPARE(PAppUrlRepository::isOpenableUrl(stored), handedOut);

    PScriptedHttpServer server;
    // QJsonValue() is null, so with the en locale only url_en matters.
    const QJsonArray rows{QJsonObject{{QStringLiteral("url_en"), stored}, {QStringLiteral("url_de"), QJsonValue()}}};
    server.setDefaultReply(PScriptedReply::json(200, QJsonDocument(rows).toJson()));
    auto repository = connect(server.url(), QStringLiteral("anon-key"));
    QCOMPARE(getUrl(*repository, QStringLiteral("privacy"), QStringLiteral("en")), handedOut ? stored : fallback);
    const QStringList warnings = messages(ParlivoLogger::Level::Warning);
    if (handedOut) {
        QVERIFY(warnings.isEmpty());
    } else {
        // A rejected stored address is replaced by the fallback and logged exactly once, naming
        // the key.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(QStringLiteral("key=privacy")), qPrintable(warnings.first()));
    }
}

void TestAppUrlRepository::failureGivesFallbackAndWarning_data()
{
    QTest::addColumn<int>("kind"); // 0: backend error, 1: malformed body, 2: connection refused
    QTest::newRow("backend error") << 0;
    QTest::newRow("malformed body") << 1;
    QTest::newRow("connection refused") << 2;
}

void TestAppUrlRepository::failureGivesFallbackAndWarning()
{
    QFETCH(int, kind);
    QUrl url;
    auto server = std::make_unique<PScriptedHttpServer>();
    // Kind 0 answers with HTTP 500 and a PostgREST-style error body. Kind 1 answers with a 200
    // whose body is an object rather than an array.
    if (kind == 0)
        server->setDefaultReply(PScriptedReply::json(500, R"({"code":"XX000","message":"boom"})"));
    else if (kind == 1)
        server->setDefaultReply(PScriptedReply::json(200, R"({"not":"an array"})"));
    // The address is taken before the server is destroyed for kind 2, so the repository targets a
    // port with no listener.
    url = server->url();
    if (kind == 2)
        server.reset(); // nothing listens there any more
    auto repository = connect(url, QStringLiteral("anon-key"));
    QCOMPARE(getUrl(*repository, QStringLiteral("terms"), QStringLiteral("de")), fallback);
    // Every failure kind yields the fallback and exactly one warning naming the key, without the
    // error detail.
    QCOMPARE(messages(ParlivoLogger::Level::Warning),
             QStringList{QStringLiteral("PAppUrlRepository.getUrl failed for key=terms")});
    // The error itself goes to a single debug line, which must carry text after the prefix.
    const QStringList debug = messages(ParlivoLogger::Level::Debug).filter(QStringLiteral("PAppUrlRepository.getUrl error: "));
    QCOMPARE(debug.size(), 1);
    QVERIFY(debug.first().size() > QStringLiteral("PAppUrlRepository.getUrl error: ").size());
}

P_TEST_GUILESS_MAIN(TestAppUrlRepository)
#include "test_app_url_repository.moc"
