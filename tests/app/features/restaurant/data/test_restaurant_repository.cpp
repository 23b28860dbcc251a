/*
 * Drives PRestaurantRepository against a local development server started once for the whole case,
 * through a data source whose requests pass through a recording transport. initTestCase starts the
 * server and builds the shared data source; init gives every function a fresh repository and an
 * empty log; cleanupTestCase drops the repository, disposes the data source and stops the server,
 * in that order. Most functions sign in a newly created owner through signInNewOwner, so rows left
 * by one function do not show up in another's lists; the demo owner's two seeded restaurants are
 * read as they are.
 */
#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/data/supabase_data_source.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_main.h"
#include "support/test_wait.h"
#include "support/devserver_launcher.h"
#include "support/recording_transport.h"

#include <QJsonArray>
#include <QTest>

using Level = ParlivoLogger::Level;

class TestRestaurantRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{true, true, {}});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        PTestDataSourceSetup setup;
        setup.url = m_server->url();
        setup.anonKey = m_server->anonKey();
        // Every transport the data source asks for is the one shared recorder, so the test can
        // read the requests and bodies it sent.
        setup.transportFactory = [transport = m_transport] { return transport; };
        m_supabase = PTestDataSource::make(setup, m_log.logger);
        QVERIFY(m_supabase->ownsBackend());
    }

    void init()
    {
        m_log.clear();
        // A new repository per function over the shared data source, with the log cleared first,
        // so logged warnings belong to the running function.
        m_repository = std::make_unique<PRestaurantRepository>(m_supabase, m_log.logger);
    }

    void cleanupTestCase()
    {
        // The repository is released before the data source it was built on is disposed.
        m_repository.reset();
        PTestDataSource::dispose(m_supabase);
        if (m_server)
            m_server->stop();
    }

    void newOwnerHasAnEmptyList()
    {
        // An empty id means creating or signing in the owner failed.
        QVERIFY(!signInNewOwner().isEmpty());
        P_AWAIT(list, m_repository->listRestaurants());
        QVERIFY(list.isEmpty());
    }

    void demoOwnerSeesOwnRestaurantsOldestFirst()
    {
        P_AWAIT_DONE(m_supabase->auth().signInWithPassword(QStringLiteral("demo@parlivo.test"),
                                                                    QStringLiteral("parlivo-demo")));
        P_AWAIT(list, m_repository->listRestaurants());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).name(), QStringLiteral("Trattoria Aurora"));
        QCOMPARE(list.at(1).name(), QStringLiteral("Harbor Coffee Bar"));
        QVERIFY(list.at(0).createdAt() < list.at(1).createdAt());
        const QString demoId = *m_supabase->currentUserId();
        for (const RestaurantModel &restaurant : list)
            QCOMPARE(restaurant.ownerId(), demoId);
        // The first restaurant has an empty settings object, which compares unequal to a missing
        // one (nullopt).
        QCOMPARE(list.at(0).settings(), std::optional<QJsonObject>(QJsonObject()));

        // Another owner sees none of them: the backend's row policies filter, not the query.
        QVERIFY(!signInNewOwner().isEmpty());
        P_AWAIT(other, m_repository->listRestaurants());
        QVERIFY(other.isEmpty());
    }

    void sameCreationTimeKeepsTheBackendsOrder()
    {
        QVERIFY(!signInNewOwner().isEmpty());
        // The new owner's own token, so the rows inserted directly belong to that owner under the
        // backend's row policies.
        const QString token = m_supabase->auth().currentSession()->accessToken;
        const QString userId = *m_supabase->currentUserId();
        QJsonArray rows;
        // Three rows share one creation time and go in as C, A, B; a fourth is a month older and
        // must come first.
        for (const QString &name : {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")})
            rows.append(QJsonObject{{"owner_id", userId}, {"name", name}, {"created_at", "2026-02-01T12:00:00Z"}});
        rows.append(QJsonObject{{"owner_id", userId}, {"name", "Older"}, {"created_at", "2026-01-01T12:00:00Z"}});
        const auto inserted = m_server->rest("POST", "/rest/v1/restaurants", QJsonDocument(rows).toJson(), token);
        QCOMPARE(inserted.status, 201);

        // The same ordering asked of the backend directly, so the order of the three tied rows is
        // whatever the backend returns, and the repository must keep it.
        const auto raw = m_server->rest(
            "GET", "/rest/v1/restaurants?select=*&order=created_at.asc.nullslast", {}, token);
        QCOMPARE(raw.status, 200);
        QStringList backendOrder;
        for (const QJsonValue &row : raw.array())
            backendOrder.append(row.toObject().value("name").toString());

        P_AWAIT(list, m_repository->listRestaurants());
        QStringList names;
        for (const RestaurantModel &restaurant : list)
            names.append(restaurant.name());
        QCOMPARE(names.first(), QStringLiteral("Older"));
        QCOMPARE(names, backendOrder);
    }

    void createSendsTheNameAsGiven()
    {
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        // Leading and trailing spaces stay in the name: the stored name and the request body must
        // both match it unchanged.
        const QString name = QStringLiteral("  Trattoria Uno  ");
        P_AWAIT(created, m_repository->createRestaurant(name));
        QCOMPARE(created.name(), name);
        QCOMPARE(created.ownerId(), userId);
        QVERIFY(!created.id().isEmpty());
        QCOMPARE(created.logoUrl(), std::nullopt);
        QCOMPARE(created.settings(), std::nullopt);
        // The last body the recorder saw for the restaurants path carries the untrimmed name.
        QCOMPARE(m_transport->bodies(QStringLiteral("/rest/v1/restaurants")).last().value("name").toString(), name);

        P_AWAIT(list, m_repository->listRestaurants());
        QCOMPARE(list, QList<RestaurantModel>{created});
    }

    void createWithoutUserFailsBeforeAnyRequest()
    {
        P_AWAIT_DONE(m_supabase->auth().signOut());
        QVERIFY(!m_supabase->currentUserId());
        // Recorded requests are cleared after signing out, so any request the create makes would
        // show up below.
        m_transport->clear();
        const auto settled = PTestWait::settle(m_repository->createRestaurant(QStringLiteral("Nobody")));
        QVERIFY(settled.error);
        const auto *failure = PErrors::as<PGeneralException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        QCOMPARE(failure->message(), QStringLiteral("Not authenticated"));
        bool warned = false;
        // Any warning entry in the log passes.
        for (const ParlivoLogger::Entry &entry : m_log.entries)
            warned = warned || entry.level == Level::Warning;
        QVERIFY(warned);
        // No recorded request: the missing user is caught before anything is sent.
        QVERIFY(m_transport->requests().isEmpty());
    }

    void updateWritesTheFieldsAndReturnsTheRow()
    {
        QVERIFY(!signInNewOwner().isEmpty());
        P_AWAIT(created, m_repository->createRestaurant(QStringLiteral("Before")));
        P_AWAIT(updated, m_repository->updateRestaurant(created.id(), QJsonObject{{"name", "After"}}));
        QCOMPARE(updated.id(), created.id());
        QCOMPARE(updated.name(), QStringLiteral("After"));
        QCOMPARE(updated.createdAt(), created.createdAt());
        // Greater or equal, since both writes may fall on the same timestamp.
        QVERIFY(updated.updatedAt() >= created.updatedAt());
        P_AWAIT(list, m_repository->listRestaurants());
        QCOMPARE(list, QList<RestaurantModel>{updated});
    }

    void updateOfAnUnknownRowFails()
    {
        QVERIFY(!signInNewOwner().isEmpty());
        // An id that names no row; the update fails with a PostgREST exception and its code, not
        // with an empty result.
        const auto settled = PTestWait::settle(m_repository->updateRestaurant(
            QStringLiteral("00000000-0000-4000-8000-000000000000"), QJsonObject{{"name", "Ghost"}}));
        const auto *failure = PErrors::as<PPostgrestException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        QCOMPARE(failure->code(), QStringLiteral("PGRST116"));
    }

    void deleteRemovesTheRestaurant()
    {
        QVERIFY(!signInNewOwner().isEmpty());
        P_AWAIT(keep, m_repository->createRestaurant(QStringLiteral("Keep")));
        P_AWAIT(drop, m_repository->createRestaurant(QStringLiteral("Drop")));
        P_AWAIT_DONE(m_repository->deleteRestaurant(drop.id()));
        P_AWAIT(list, m_repository->listRestaurants());
        QCOMPARE(list, QList<RestaurantModel>{keep});
    }

    void deleteOfAnotherOwnersRestaurantFails()
    {
        P_AWAIT_DONE(m_supabase->auth().signInWithPassword(QStringLiteral("demo@parlivo.test"),
                                                                    QStringLiteral("parlivo-demo")));
        P_AWAIT(demo, m_repository->listRestaurants());
        QVERIFY(!demo.isEmpty());
        QVERIFY(!signInNewOwner().isEmpty());
        // The other owner's restaurant id, known from the demo listing just before; deleting it as
        // the new owner must fail with the backend's error.
        const auto settled = PTestWait::settle(m_repository->deleteRestaurant(demo.first().id()));
        const auto *failure = PErrors::as<PPostgrestException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        QCOMPARE(failure->code(), QStringLiteral("P0001"));
    }

private:
    // Creates a new owner with a unique email, signs in as it and returns its user id; any failed
    // step returns an empty string.
    QString signInNewOwner()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("restaurants"));
        if (m_server->createOwner(email, QStringLiteral("secret-123")).isEmpty())
            return {};
        const auto signedIn =
            PTestWait::settle(m_supabase->auth().signInWithPassword(email, QStringLiteral("secret-123")));
        if (signedIn.error)
            return {};
        return m_supabase->currentUserId().value_or(QString());
    }

    std::unique_ptr<PDevServerLauncher> m_server;
    // Created with the test object, so it already exists when initTestCase hands it to the
    // transport factory.
    std::shared_ptr<PRecordingTransport> m_transport = std::make_shared<PRecordingTransport>();
    PTestLog m_log;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PRestaurantRepository> m_repository;
};

P_TEST_GUILESS_MAIN(TestRestaurantRepository)
#include "test_restaurant_repository.moc"
