// The application's own REST client against the local backend's two answers to a single-object request that
// finds no row or several ("JSON object requested, multiple (or no) rows returned", "The result contains N
// rows"): single() fails with the backend's PGRST116 either way, maybe-single reads no row as none and several
// as a failure, and a write that would change several rows changes nothing.
#include "app/data/supabase_data_source.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/query_builder.h"
#include "platform/errors/exceptions.h"

#include "support/devserver_launcher.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QTest>

class TestClientSingleRow : public QObject
{
    Q_OBJECT

private:
    // The dev server process that every test in this class talks to; it is started once in
    // initTestCase and shared by all test functions.
    PDevServerLauncher m_server;
    std::unique_ptr<PTestLog> m_log;
    // A data source built against that server, already carrying the new owner's session, so each
    // query through it runs as that owner.
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    // The id of the restaurant created in initTestCase. Every query also filters on it, so rows
    // that other restaurants on the same server might hold are never counted.
    QString m_restaurant;

    // Each call starts a fresh, unfiltered builder on restaurant_tables. Callers then chain their
    // own filters without sharing state between queries.
    PQueryBuilder tables() const { return m_supabase->client().from(QStringLiteral("restaurant_tables")); }

    // Returns the failure only when it is a PPostgrestException with code PGRST116 and HTTP status
    // 406. No error, or any other error, gives nullptr, which makes the caller's QVERIFY2 fail and
    // print the actual error.
    static const PPostgrestException* noSingleRow(const std::exception_ptr& error)
    {
        const auto* failure = PErrors::as<PPostgrestException>(error);
        if (!failure || failure->code() != QLatin1String("PGRST116") || failure->statusCode() != 406)
            return nullptr;
        return failure;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters. The server must be up before an owner can be created, and the session
        // must be stored in the setup's storage before make(), so the data source starts already
        // signed in as that owner.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_log = std::make_unique<PTestLog>();
        const QJsonObject session = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        QVERIFY(!session.isEmpty());
        PTestDataSourceSetup setup;
        setup.url = m_server.url();
        setup.anonKey = m_server.anonKey();
        PTestDataSource::storeBackendSession(*setup.storage, setup.url, session);
        m_supabase = PTestDataSource::make(setup, m_log->logger);
        const QString token = session.value(QStringLiteral("access_token")).toString();
        // Creates the restaurant through a raw REST call with the owner's token. Accept
        // object+json makes the reply a single JSON object rather than an array, so
        // .object().value("id") reads the new id directly.
        m_restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id",
                                     QJsonDocument(QJsonObject{{"owner_id", session.value("user").toObject().value("id")},
                                                               {"name", "Single"}}).toJson(),
                                     token, {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                           .object().value(QStringLiteral("id")).toString();
        // Creates three tables labelled Twin, Twin and Solo. The duplicate label is what produces
        // the two-row cases below, and Solo gives the one-row case.
        QCOMPARE(m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                               QJsonDocument(QJsonObject{{"p_restaurant_id", m_restaurant}, {"p_labels", QJsonArray{"Twin", "Twin", "Solo"}}}).toJson(),
                               token).status,
                 200);
    }

    void cleanupTestCase() { PTestDataSource::dispose(m_supabase); }

    void singleFailsOnNoRowAndOnSeveral_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("rows");
        // Nobody is a label that initTestCase never creates, so its filter matches 0 rows.
        QTest::newRow("no row") << QStringLiteral("Nobody") << 0;
        QTest::newRow("one row") << QStringLiteral("Solo") << 1;
        QTest::newRow("two rows") << QStringLiteral("Twin") << 2;
    }

    void singleFailsOnNoRowAndOnSeveral()
    {
        QFETCH(QString, label);
        QFETCH(int, rows);
        // The same filtered query is settled twice, once as single() and once as maybeSingle(), so
        // the two modes are compared on identical input.
        const auto query = tables().select(QStringLiteral("label")).eq(QStringLiteral("restaurant_id"), m_restaurant).eq(QStringLiteral("label"), label);
        const auto single = PTestWait::settle(query.single());
        const auto maybe = PTestWait::settle(query.maybeSingle());
        // With exactly one row, both modes succeed. maybe.value wraps the row in an optional,
        // which is why it takes a second dereference here.
        if (rows == 1) {
            QVERIFY2(!single.error, PTestWait::describe(single.error).constData());
            QCOMPARE(single.value->value(QStringLiteral("label")).toString(), label);
            QCOMPARE((*maybe.value)->value(QStringLiteral("label")).toString(), label);
            return;
        }
        // For 0 and 2 rows, single() must fail with PGRST116/406. The details carry the row count;
        // for example, Twin gives "The result contains 2 rows".
        const auto* failure = noSingleRow(single.error);
        QVERIFY2(failure, PTestWait::describe(single.error).constData());
        QCOMPARE(failure->message(), QStringLiteral("JSON object requested, multiple (or no) rows returned"));
        QCOMPARE(failure->details(), QStringLiteral("The result contains %1 rows").arg(rows));
        // This branch is the only point where the two modes differ. No row is a successful empty
        // result for maybe-single, while two rows fail for both modes.
        if (rows == 0) {
            QVERIFY2(!maybe.error, PTestWait::describe(maybe.error).constData());
            QCOMPARE(*maybe.value, std::nullopt);
        } else {
            QVERIFY2(noSingleRow(maybe.error), PTestWait::describe(maybe.error).constData());
        }
    }

    // A write asks for one object: no row is none, several rows fail and are rolled back.
    void maybeSingleWrites()
    {
        // When the update's filter matches no row, maybeSingle settles with no error and an empty
        // optional.
        const auto none = PTestWait::settle(tables().update(QJsonObject{{"label", "Renamed"}})
                                                .eq(QStringLiteral("id"), QStringLiteral("00000000-0000-4000-8000-000000000000"))
                                                .select()
                                                .maybeSingle());
        QVERIFY2(!none.error, PTestWait::describe(none.error).constData());
        QCOMPARE(*none.value, std::nullopt);

        // This filter matches both Twin rows, while maybeSingle asks for exactly one returned
        // object, so the write must fail with the same PGRST116 error.
        const auto several = PTestWait::settle(tables().update(QJsonObject{{"label", "Renamed"}})
                                                   .eq(QStringLiteral("restaurant_id"), m_restaurant)
                                                   .eq(QStringLiteral("label"), QStringLiteral("Twin"))
                                                   .select()
                                                   .maybeSingle());
        const auto* failure = noSingleRow(several.error);
        QVERIFY2(failure, PTestWait::describe(several.error).constData());
        QCOMPARE(failure->details(), QStringLiteral("The result contains 2 rows"));
        // Re-reading still finds two rows labelled Twin, which shows that neither row was renamed
        // by the failed write.
        const auto twins = PTestWait::settle(tables().select(QStringLiteral("id")).eq(QStringLiteral("label"), QStringLiteral("Twin")).list());
        QCOMPARE(twins.value->size(), 2);
    }
};

P_TEST_GUILESS_MAIN(TestClientSingleRow)
#include "test_client_single_row.moc"
