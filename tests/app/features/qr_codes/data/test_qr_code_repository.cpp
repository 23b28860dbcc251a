/*
 * Checks the QR code repository against a locally started backend and its PostgreSQL. initTestCase
 * starts the server and builds one data source and one restaurant repository that every test
 * shares, while init gives each test a fresh PQRCodeRepository and an empty log capture. Each test
 * calls newOwnerWithRestaurant first, which signs in a new owner and so points the shared data
 * source's session at that owner's own restaurant. Results are cross-checked with raw REST reads
 * made with the same session's access token. cleanupTestCase tears everything down in reverse
 * order: repositories, then the disposed data source, then the server.
 */
#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "platform/backend/auth_client.h"

#include "app/features/qr_codes/qr_codes_test_support.h"
#include "support/devserver_launcher.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

using namespace PQrTest;
using namespace Qt::Literals::StringLiterals;
using Level = ParlivoLogger::Level;

// The tables and card designs of a restaurant in the local backend's PostgreSQL.
class TestQrCodeRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The server, data source and restaurant repository live for the whole class; only the QR
        // repository is rebuilt per test.
        m_server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{false, true, {}});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_supabase = makeDataSource(m_server->url(), m_server->anonKey(), std::make_shared<PFakeSecureStoragePlugin>(),
                                    m_log.logger);
        m_restaurants = std::make_unique<PRestaurantRepository>(m_supabase, m_log.logger);
    }

    // A new repository per test, so a test that injects its own token generator or leaves state
    // behind cannot affect the next one.
    void init()
    {
        m_log.entries.clear();
        m_repository = std::make_unique<PQRCodeRepository>(m_supabase, m_log.logger);
    }

    void cleanupTestCase()
    {
        m_repository.reset();
        m_restaurants.reset();
        // Null checks cover an initTestCase that failed part way. dispose() is awaited before the
        // pointer is dropped.
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        if (m_server)
            m_server->stop();
    }

    // Checks that labels are stored untrimmed, that each token is a random (version 4) UUID, and
    // that getTables returns rows in creation order.
    void createdTablesComeBackOldestFirst()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QR_AWAIT(first, m_repository->createTable(restaurantId, u"  Patio  "_s));
        QR_AWAIT(second, m_repository->createTable(restaurantId, u"Table 2"_s));
        QCOMPARE(first.label(), u"  Patio  "_s); // sent as given
        QCOMPARE(first.restaurantId(), restaurantId);
        QVERIFY(first.qrCodeToken() != second.qrCodeToken());
        // The token's braceless text must equal the stored string exactly, so it is kept in that
        // canonical form.
        for (const TableModel &table : {first, second}) {
            const QUuid token = QUuid::fromString(table.qrCodeToken());
            QVERIFY(!token.isNull());
            QCOMPARE(token.version(), QUuid::Random);
            QCOMPARE(token.toString(QUuid::WithoutBraces), table.qrCodeToken());
        }

        QR_AWAIT(tables, m_repository->getTables(restaurantId));
        QCOMPARE(tables, (QList<TableModel>{first, second}));
        QCOMPARE(databaseLabels(restaurantId), (QStringList{u"  Patio  "_s, u"Table 2"_s}));
    }

    // The injected generator returns the same token for every call. The first insert takes it, and
    // the second insert reuses it and must fail with a PostgREST error.
    void createTableStoresTheGeneratedToken()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        PQRCodeRepository repository(m_supabase, m_log.logger, [token] { return token; });
        QR_AWAIT(table, repository.createTable(restaurantId, u"Bar"_s));
        QCOMPARE(table.qrCodeToken(), token);
        // The token is unique in the backend: the same one again is refused.
        const auto again = PTestWait::settle(repository.createTable(restaurantId, u"Bar 2"_s));
        QVERIFY2(PErrors::as<PPostgrestException>(again.error), describe(again.error).constData());
    }

    // Bulk creation continues after the highest existing number. For example, Table 1 and Table 2
    // with a count of 3 yield Table 3, Table 4 and Table 5.
    void bulkCreationContinuesTheNumbering_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("created");
        QTest::newRow("Table 1 and Table 2, three more")
            << QStringList{u"Table 1"_s, u"Table 2"_s} << 3 << QStringList{u"Table 3"_s, u"Table 4"_s, u"Table 5"_s};
        QTest::newRow("after Table 3: Table 4 to Table 6")
            << QStringList{u"Table 1"_s, u"Table 2"_s, u"Table 3"_s} << 3
            << QStringList{u"Table 4"_s, u"Table 5"_s, u"Table 6"_s};
        QTest::newRow("first tables") << QStringList{} << 2 << QStringList{u"Table 1"_s, u"Table 2"_s};
        // "Tisch 7" counts even though its prefix differs, while "Terrace" has no number, so the
        // next label is Table 8.
        QTest::newRow("custom labels do not count, other languages do")
            << QStringList{u"Terrace"_s, u"Tisch 7"_s} << 1 << QStringList{u"Table 8"_s};
    }

    void bulkCreationContinuesTheNumbering()
    {
        QFETCH(QStringList, existing);
        QFETCH(int, count);
        QFETCH(QStringList, created);
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        for (const QString &label : existing) {
            QR_AWAIT(table, m_repository->createTable(restaurantId, label));
            Q_UNUSED(table);
        }
        m_log.entries.clear();
        QR_AWAIT(tables, m_repository->createBulkTables(restaurantId, count, u"Table"_s));
        QCOMPARE(labelsOf(tables), created);
        for (const TableModel &table : tables) {
            QCOMPARE(table.restaurantId(), restaurantId);
            QVERIFY(!QUuid::fromString(table.qrCodeToken()).isNull());
        }
        // In the database the new rows follow the existing ones in creation order.
        QCOMPARE(databaseLabels(restaurantId), existing + created);
        QR_AWAIT(all, m_repository->getTables(restaurantId));
        // The tail of getTables past the existing rows equals the bulk result, so that result
        // keeps creation order.
        QCOMPARE(all.mid(existing.size()), tables);
    }

    void bulkCreationOfNoneCreatesNothing()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QR_AWAIT(tables, m_repository->createBulkTables(restaurantId, 0, u"Table"_s));
        QVERIFY(tables.isEmpty());
        QVERIFY(databaseLabels(restaurantId).isEmpty());
    }

    // The second call signs in a different owner and switches the session away from the first
    // restaurant. The insert into that restaurant must then be refused.
    void bulkCreationForAnotherOwnersRestaurantFails()
    {
        const QString foreign = newOwnerWithRestaurant();
        QVERIFY(!newOwnerWithRestaurant().isEmpty());
        const auto settled = PTestWait::settle(m_repository->createBulkTables(foreign, 2, u"Table"_s));
        QVERIFY2(PErrors::as<PPostgrestException>(settled.error), describe(settled.error).constData());
    }

    // A rename keeps the id, the token and the creation time, and changes only the label.
    void renameWritesTheLabel()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QR_AWAIT(table, m_repository->createTable(restaurantId, u"Table 1"_s));
        QR_AWAIT(renamed, m_repository->updateTableLabel(table.id(), u"Window"_s));
        QCOMPARE(renamed.id(), table.id());
        QCOMPARE(renamed.label(), u"Window"_s);
        QCOMPARE(renamed.qrCodeToken(), table.qrCodeToken());
        QCOMPARE(renamed.createdAt(), table.createdAt());
        QCOMPARE(databaseLabels(restaurantId), QStringList{u"Window"_s});

        // An unknown id yields PGRST116, the PostgREST code for a single-row request that matched
        // no row.
        const auto unknown = PTestWait::settle(
            m_repository->updateTableLabel(u"00000000-0000-4000-8000-000000000000"_s, u"Ghost"_s));
        const auto *failure = PErrors::as<PPostgrestException>(unknown.error);
        QVERIFY2(failure, describe(unknown.error).constData());
        QCOMPARE(failure->code(), u"PGRST116"_s);
    }

    // Deleting an id that is already gone still completes without error.
    void deleteRemovesTheRowAndToleratesAMissingOne()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QR_AWAIT(keep, m_repository->createTable(restaurantId, u"Keep"_s));
        QR_AWAIT(drop, m_repository->createTable(restaurantId, u"Drop"_s));
        QR_AWAIT_DONE(m_repository->deleteTable(drop.id()));
        QR_AWAIT(tables, m_repository->getTables(restaurantId));
        QCOMPARE(tables, QList<TableModel>{keep});
        QR_AWAIT_DONE(m_repository->deleteTable(drop.id()));
    }

    // Each save without an id inserts a design and marks it the default. Saving by an existing id
    // updates that row and makes it the default again.
    void designsAreSavedAsTheDefaultAndListedDefaultFirst()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const PQrCodeDesign classic = PQrCodeTemplate::classicSafe().toDesign();
        const PQrCodeDesign dots = PQrCodeTemplate::byId(u"dots-bistro"_s)->toDesign();
        QR_AWAIT(first, m_repository->upsertQrDesign(classic, restaurantId));
        QR_AWAIT(second, m_repository->upsertQrDesign(dots.copyWith({.name = u"  Dots  "_s}), restaurantId));
        QCOMPARE(first.restaurantId(), restaurantId);
        QVERIFY(first.isDefault());
        // It is the default when saved; once later saves take over, the listing below shows it as
        // non-default.
        QVERIFY(second.isDefault());
        QCOMPARE(second.name(), u"Dots"_s); // normalised before sending
        // The returned design is the input with the record's id filled in and the trimmed name.
        QCOMPARE(second.design(), dots.copyWith({.id = second.id(), .name = u"Dots"_s}));

        // A third design, then the first saved again by its id: it is updated in place and becomes
        // the default again.
        QR_AWAIT(third, m_repository->upsertQrDesign(PQrCodeTemplate::byId(u"minimal-sticker"_s)->toDesign(), restaurantId));
        // This design carries first's id, so the upsert updates that row rather than inserting a
        // fourth.
        QR_AWAIT(updated, m_repository->upsertQrDesign(first.design().copyWith({.name = u"Classic again"_s}), restaurantId));
        QCOMPARE(updated.id(), first.id());
        QCOMPARE(updated.name(), u"Classic again"_s);

        QR_AWAIT(records, m_repository->getQrDesigns(restaurantId));
        QStringList ids;
        for (const PQrCodeDesignRecord &record : records)
            ids.append(record.id());
        // The default first, then the others oldest first.
        QCOMPARE(ids, (QStringList{first.id(), second.id(), third.id()}));
        QCOMPARE(records.at(0).isDefault(), true);
        QCOMPARE(records.at(1).isDefault(), false);
        QCOMPARE(records.at(2).isDefault(), false);
        QCOMPARE(records.at(0).design().name(), u"Classic again"_s);

        // The stored JSON carries no id and reads back to the saved design.
        const QJsonArray stored = rest("GET", u"/rest/v1/restaurant_qr_designs?select=id,design&id=eq."_s + third.id()).array();
        QCOMPARE(stored.size(), 1);
        QVERIFY(!stored.at(0).toObject().value("design").toObject().contains("id"));
        QCOMPARE(PQrCodeDesign::fromJson(stored.at(0).toObject().value("design").toObject()),
                 PQrCodeTemplate::byId(u"minimal-sticker"_s)->toDesign());

        // The second delete of the same id must also succeed.
        QR_AWAIT_DONE(m_repository->deleteQrDesign(second.id(), restaurantId));
        QR_AWAIT_DONE(m_repository->deleteQrDesign(second.id(), restaurantId)); // already gone
        QR_AWAIT(left, m_repository->getQrDesigns(restaurantId));
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0).id(), first.id());
        QCOMPARE(left.at(1).id(), third.id());
    }

    // Out-of-range values come back adjusted. A frame width of 300 becomes 160, a height of 40
    // becomes 50 and a QR size of 90 becomes 35, and the ftp logo URL is dropped. The result
    // matches normalizedForRendering plus the record id.
    void savedDesignsAreNormalised()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const PQrCodeDesign wild = PQrCodeDesign().copyWith(
            {.frameWidthMm = 300, .frameHeightMm = 40, .qrSizeMm = 90, .logoUrl = u"ftp://cdn.example.com/l.png"_s});
        QR_AWAIT(record, m_repository->upsertQrDesign(wild, restaurantId));
        QCOMPARE(record.design().frameWidthMm(), 160.0);
        QCOMPARE(record.design().frameHeightMm(), 50.0);
        QCOMPARE(record.design().qrSizeMm(), 35.0);
        QCOMPARE(record.design().logoUrl(), std::nullopt);
        QCOMPARE(record.design(), wild.normalizedForRendering().copyWith({.id = record.id()}));
    }

    // The row is written by raw REST, so it skips the repository's save path. Reading it must fall
    // back to defaults for each field it cannot use.
    void malformedStoredDesignsReadWithDefaults()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const QJsonObject broken{
            {"frameWidthMm", "wide"},
            {"qrSizeMm", 1e300},
            {"cardBackgroundColor", "zz"},
            {"qrStyle", QJsonObject{{"shape", "hexagon"}, {"moduleDensity", -4},
                                    {"foreground", QJsonObject{{"kind", "linearGradient"},
                                                               {"colors", QJsonArray{"#FF0000"}}}}}},
            {"textBlocks", "none"},
            {"logoUrl", "javascript:alert(1)"}};
        const QJsonObject row{{"restaurant_id", restaurantId}, {"name", "Broken"}, {"design", broken}};
        // 201 is the REST status for a created row.
        QCOMPARE(rest("POST", u"/rest/v1/restaurant_qr_designs"_s, QJsonDocument(row).toJson()).status, 201);
        QR_AWAIT(records, m_repository->getQrDesigns(restaurantId));
        QCOMPARE(records.size(), 1);
        const PQrCodeDesign design = records.at(0).design();
        QCOMPARE(design.frameWidthMm(), 80.0);
        QCOMPARE(design.qrSizeMm(), 64.0); // the largest that fits 80 mm with 8 mm padding
        QCOMPARE(design.cardBackgroundColor(), 0xFFFFFFFFu);
        // The unknown "hexagon" shape reads as squares, and a density of -4 reads as 0.5.
        QCOMPARE(design.qrStyle().shape(), PQrShapeKind::squares);
        QCOMPARE(design.qrStyle().moduleDensity(), 0.5);
        // A gradient with only one colour reads back as a solid brush of that colour.
        QCOMPARE(design.qrStyle().foreground(), PQrBrush::solid(0xFFFF0000u));
        QVERIFY(design.textBlocks().isEmpty());
        QCOMPARE(design.logoUrl(), std::nullopt);
        QCOMPARE(design.name(), u"Broken"_s);
    }

private:
    // Signs up and signs in a new owner with one restaurant; the restaurant's id.
    QString newOwnerWithRestaurant()
    {
        // On any failed step this returns an empty string, which each caller's QVERIFY catches. On
        // success the shared data source is signed in as the new owner.
        const QString email = PDevServerLauncher::uniqueEmail(u"tables"_s);
        if (m_server->createOwner(email, u"secret-123"_s).isEmpty())
            return {};
        const auto signedIn = PTestWait::settle(m_supabase->auth().signInWithPassword(email, u"secret-123"_s));
        if (signedIn.error)
            return {};
        const auto created = PTestWait::settle(m_restaurants->createRestaurant(u"Trattoria"_s));
        if (created.error)
            return {};
        return created.value->id();
    }

    // This needs a signed-in session, because it dereferences currentSession() for the access
    // token.
    PDevServerLauncher::Reply rest(const QByteArray &method, const QString &target, const QByteArray &body = {}) const
    {
        return m_server->rest(method, target.toUtf8(), body, m_supabase->auth().currentSession()->accessToken);
    }

    // The labels of the restaurant's rows in PostgreSQL, oldest first.
    QStringList databaseLabels(const QString &restaurantId) const
    {
        // Ordered explicitly by created_at, so the comparisons do not depend on the backend's
        // default row order.
        const auto reply = rest("GET", u"/rest/v1/restaurant_tables?select=label&restaurant_id=eq.%1&order=created_at.asc"_s.arg(restaurantId));
        QStringList labels;
        for (const QJsonValue &row : reply.array())
            labels.append(row.toObject().value("label").toString());
        return labels;
    }

    std::unique_ptr<PDevServerLauncher> m_server;
    LogCapture m_log;
    // Shared by m_restaurants and every m_repository, so they all act as whoever signed in last.
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PRestaurantRepository> m_restaurants;
    std::unique_ptr<PQRCodeRepository> m_repository;
};

P_TEST_GUILESS_MAIN(TestQrCodeRepository)
#include "test_qr_code_repository.moc"
