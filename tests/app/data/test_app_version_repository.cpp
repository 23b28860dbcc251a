/*
 * Tests PAppVersionRepository::getLatestVersionFor, which yields an optional AppVersionInfo for a
 * platform. Two tests read a local development backend with seeded releases, started once per test
 * case. The rest script replies with PScriptedHttpServer to check the request, the mapping of a
 * row and how backend errors arrive. connect builds a fresh data source per test, and cleanup
 * disposes it.
 */
#include "app/data/supabase_data_source.h"
#include "app/data/app_version_repository.h"
#include "platform/errors/exceptions.h"

#include "support/devserver_launcher.h"
#include "support/test_backend.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QTest>

class TestAppVersionRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void newestPublicReleaseFromBackend();
    void platformWithoutReleases();
    void queryOrdersByBuildThenTimeThenId();
    void rowMapping();
    void backendErrorsPropagate();

private:
    std::unique_ptr<PAppVersionRepository> connect(const QUrl &url, const QString &anonKey);

    std::unique_ptr<PDevServerLauncher> m_devServer;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
};

void TestAppVersionRepository::initTestCase()
{
    m_devServer = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{true, true, {}});
    QVERIFY2(m_devServer->start(), qPrintable(m_devServer->errorString()));
}

void TestAppVersionRepository::cleanup()
{
    PTestDataSource::dispose(m_supabase);
}

void TestAppVersionRepository::cleanupTestCase()
{
    if (m_devServer)
        m_devServer->stop();
}

std::unique_ptr<PAppVersionRepository> TestAppVersionRepository::connect(const QUrl &url, const QString &anonKey)
{
    PTestDataSourceSetup setup;
    setup.url = url;
    setup.anonKey = anonKey;
    // Each connection gets its own logger, whose output these tests do not inspect.
    m_supabase = PTestDataSource::make(setup, std::make_shared<ParlivoLogger>(false));
    return std::make_unique<PAppVersionRepository>(m_supabase);
}

void TestAppVersionRepository::newestPublicReleaseFromBackend()
{
    // The demo holds macos 0.9.0 (build 1), 1.0.0 (build 2) and a private 1.1.0 (build 3).
    auto repository = connect(m_devServer->url(), m_devServer->anonKey());
    const auto settled = PTestWait::settle(repository->getLatestVersionFor(QStringLiteral("macos")));
    QVERIFY2(!settled.error, qPrintable(PErrors::text(settled.error)));
    // Build 3 is the highest but private, so the public 1.0.0 build 2 is expected.
    QCOMPARE(*settled.value, std::optional<AppVersionInfo>(AppVersionInfo(QStringLiteral("1.0.0"), 2)));
}

void TestAppVersionRepository::platformWithoutReleases()
{
    auto repository = connect(m_devServer->url(), m_devServer->anonKey());
    const auto settled = PTestWait::settle(repository->getLatestVersionFor(QStringLiteral("windows")));
    QVERIFY2(!settled.error, qPrintable(PErrors::text(settled.error)));
    // A platform without releases settles without error to an empty optional.
    QVERIFY(!settled.value->has_value());
}

void TestAppVersionRepository::queryOrdersByBuildThenTimeThenId()
{
    PScriptedHttpServer server;
    // An empty array is enough, since only the request is examined here.
    server.setDefaultReply(PScriptedReply::json(200, "[]"));
    auto repository = connect(server.url(), QStringLiteral("anon-key"));
    const auto settled = PTestWait::settle(repository->getLatestVersionFor(QStringLiteral("macos")));
    QVERIFY(!settled.error);
    QCOMPARE(server.requestCount(), 1);
    const PRecordedRequest request = server.lastRequest();
    QCOMPARE(request.path, QStringLiteral("/rest/v1/app_versions"));
    // The query asks for the single newest public row for the platform. Rows are sorted by build
    // number, then release time, then id, all descending with nulls last, and limited to one.
    QCOMPARE(request.query.queryItemValue(QStringLiteral("select")), QStringLiteral("platform,version,build_number"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("platform")), QStringLiteral("eq.macos"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("is_public")), QStringLiteral("eq.true"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("order")),
             QStringLiteral("build_number.desc.nullslast,released_at.desc.nullslast,id.desc.nullslast"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("1"));
}

void TestAppVersionRepository::rowMapping()
{
    PScriptedHttpServer server;
    // build_number arrives as text and still maps to 17.
    server.setDefaultReply(PScriptedReply::json(200, R"([{"platform":"macos","version":"1.4.0","build_number":"17"}])"));
    auto repository = connect(server.url(), QStringLiteral("anon-key"));
    const auto settled = PTestWait::settle(repository->getLatestVersionFor(QStringLiteral("macos")));
    QVERIFY(!settled.error);
    QCOMPARE(*settled.value, std::optional<AppVersionInfo>(AppVersionInfo(QStringLiteral("1.4.0"), 17)));
}

void TestAppVersionRepository::backendErrorsPropagate()
{
    PScriptedHttpServer server;
    // A 500 with a PostgREST-style body must surface as PPostgrestException carrying the server's
    // message, rather than as an empty result.
    server.setDefaultReply(PScriptedReply::json(500, R"({"code":"XX000","message":"boom"})"));
    auto repository = connect(server.url(), QStringLiteral("anon-key"));
    const auto settled = PTestWait::settle(repository->getLatestVersionFor(QStringLiteral("macos")));
    const auto *error = PErrors::as<PPostgrestException>(settled.error);
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("boom"));
}

P_TEST_GUILESS_MAIN(TestAppVersionRepository)
#include "test_app_version_repository.moc"
