/*
 * Runs the feed and saved-filter repositories against a local dev server. initTestCase starts the
 * server and builds one data source shared by the restaurant, table, feedback and preset
 * repositories. Each test first signs in a fresh owner, so restaurants and rows from other tests
 * stay out of its results. Feed results are checked two ways: paged reads must match the
 * database's own order, and each filter's count must equal a direct psql count built by
 * sqlConditions() from the filter's definition. The filter rows are seeded once and reused by
 * every data row.
 */
#include "app/features/feedback/data/feedback_filter_preset_repository.h"
#include "app/features/feedback/data/feedback_repository.h"
#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "platform/backend/auth_client.h"

#include "app/features/feedback/feedback_test_support.h"
#include "support/devserver_launcher.h"
#include "support/test_main.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

using namespace PFeedbackTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Registers the request type so it can be a QTest data column.
Q_DECLARE_METATYPE(FeedbackFeedRequest)

namespace {

// The order matters: seedFilterSet() picks categories by index with i % 5 and similar formulas.
const std::array<QString, 5> categoryIds{u"food"_s, u"drinks"_s, u"service"_s, u"atmosphere"_s, u"value"_s};

// The SQL condition of one filter, written from the filter's definition (not taken from the
// backend's function), for counting rows directly.
QString issueCondition(const QString &category)
{
    // The mention must equal the JSON boolean true, so a row holding the string "true" does not
    // count, and the polarity match is case-sensitive, so "Negative" does not count either.
    return u"(negative_tags @> array['%1'] or ((ai_analysis->'categories'->'%1'->'mentioned') = 'true'::jsonb "
           u"and ai_analysis->'categories'->'%1'->>'polarity' in ('negative', 'mixed')))"_s.arg(category);
}

QString sqlConditions(const FeedbackFeedRequest &request)
{
    // The restaurant condition always comes first; every other condition is joined to it with
    // "and".
    QStringList conditions{u"restaurant_id = '%1'"_s.arg(request.restaurantId)};
    if (request.filterCategory) {
        const QString id = FeedbackCategoryX::id(*request.filterCategory);
        // A category matches through either tag list or any AI mention, whatever its polarity.
        conditions << u"(tags @> array['%1'] or negative_tags @> array['%1'] "
                      u"or (ai_analysis->'categories'->'%1'->'mentioned') = 'true'::jsonb)"_s.arg(id);
    }
    // Polarity scopes map to rating bands: 4 and 5 positive, 3 neutral, 1 and 2 negative.
    switch (request.polarityScope) {
    case FeedbackPolarityScope::all:
        break;
    case FeedbackPolarityScope::positiveOnly:
        conditions << u"rating >= 4"_s;
        break;
    case FeedbackPolarityScope::neutralOnly:
        conditions << u"rating = 3"_s;
        break;
    case FeedbackPolarityScope::negativeOnly:
        conditions << u"rating <= 2"_s;
        break;
    case FeedbackPolarityScope::issueEvidence:
        if (request.filterCategory) {
            conditions << issueCondition(FeedbackCategoryX::id(*request.filterCategory));
        } else {
            QStringList any;
            for (const QString &id : categoryIds)
                any << issueCondition(id);
            conditions << u"("_s + any.join(u" or "_s) + u")"_s;
        }
        break;
    }
    if (request.rating)
        conditions << u"rating = %1"_s.arg(*request.rating);
    if (request.tableId)
        conditions << u"table_id = '%1'"_s.arg(*request.tableId);
    // The since bound is compared as an ISO text literal that PostgreSQL casts to a timestamp.
    if (request.since)
        conditions << u"created_at >= '%1'"_s.arg(request.since->toIsoString());
    return conditions.join(u" and "_s);
}

} // namespace

// The feed repository and the saved-filter repository against the local backend: keyset paging
// through ties and rows a microsecond apart, every filter checked against a direct count in
// PostgreSQL, and saved filters written, listed and deleted (a refused delete is a failure).
class TestFeedbackRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Auto-confirmed sign-ups let signInNewOwner() log in at once; test hooks give
        // insertFeedback() and superuserSql().
        PDevServerLauncher::Options options;
        options.autoConfirm = true;
        options.testHooks = true;
        m_server = std::make_unique<PDevServerLauncher>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_supabase = makeDataSource(m_server->url(), m_server->anonKey(), std::make_shared<PFakeSecureStoragePlugin>(),
                                    m_log.logger);
        m_restaurants = std::make_unique<PRestaurantRepository>(m_supabase, m_log.logger);
        m_tables = std::make_unique<PQRCodeRepository>(m_supabase, m_log.logger);
        m_feedback = std::make_unique<PFeedbackRepository>(m_supabase, m_log.logger);
        m_presets = std::make_unique<PFeedbackFilterPresetRepository>(m_supabase, m_log.logger);
    }

    void cleanupTestCase()
    {
        m_restaurants.reset();
        m_tables.reset();
        m_feedback.reset();
        m_presets.reset();
        // Repositories are released first, then the data source is disposed and awaited, then the
        // server stops.
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        if (m_server)
            m_server->stop();
    }

    void pagingYieldsEveryRowOnceInOrder()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        // The half-second fraction keeps every timestamp off whole seconds.
        const PUtcTimestamp base = PUtcTimestamp::parse(u"2026-02-01T12:00:00.500000Z").value();
        QJsonArray rows;
        // 100 rows a second apart, 60 rows in ties of four, 100 rows a microsecond apart (so page
        // boundaries fall inside runs that a millisecond cursor could not tell apart).
        for (int i = 0; i < 100; ++i)
            rows.append(QJsonObject{{"restaurant_id", restaurantId}, {"rating", 1 + i % 5},
                                    {"created_at", (base - std::chrono::seconds(i)).toIsoString()}});
        // i / 4 gives 15 timestamps shared by four rows each, so only the id orders the rows
        // within a tie.
        for (int i = 0; i < 60; ++i)
            rows.append(QJsonObject{{"restaurant_id", restaurantId}, {"rating", 3},
                                    {"created_at", (base - 200s - std::chrono::seconds(i / 4)).toIsoString()}});
        for (int i = 0; i < 100; ++i)
            rows.append(QJsonObject{{"restaurant_id", restaurantId}, {"rating", 4},
                                    {"created_at", (base - 400s - std::chrono::microseconds(i)).toIsoString()}});
        QCOMPARE(m_server->insertFeedback(rows).status, 201);

        QStringList read;
        QList<int> pageSizes;
        QList<FeedbackModel> held;
        // The guard caps the loop at 50 pages; each request carries both the row count so far and
        // a cursor after the last row held.
        for (int guard = 0; guard < 50; ++guard) {
            FeedbackFeedRequest request{.restaurantId = restaurantId, .offset = held.size()};
            if (!held.isEmpty())
                request.cursor = FeedbackPageCursor::after(held.last());
            FB_AWAIT(page, m_feedback->getFeedbacks(request));
            pageSizes.append(page.size());
            held.append(page);
            // A short page, including an empty one, ends the paging.
            if (page.size() < PFeedbackRepository::pageSize)
                break;
        }
        for (const FeedbackModel &feedback : held)
            read.append(feedback.id());

        // 13 full pages hold the 260 rows, which makes the page size 20, and the 14th page comes
        // back empty.
        QCOMPARE(pageSizes.size(), 14);
        QCOMPARE(pageSizes.last(), 0);
        QCOMPARE(read.size(), 260);
        // Equal sizes of the list and the set prove that no row came twice.
        QCOMPARE(QSet<QString>(read.cbegin(), read.cend()).size(), 260);
        // Same ids in the same order as created_at desc, id desc from the database.
        QCOMPARE(read, databaseOrder(restaurantId));
        // The models keep the microseconds of the rows.
        QCOMPARE(held.last().createdAt(), base - 400s - 99us);
    }

    void everyFilterSelectsWhatItsDefinitionSays_data()
    {
        QTest::addColumn<FeedbackFeedRequest>("request");
        // Filled in the test: ids of the seeded restaurant and tables.
        QTest::newRow("everything") << FeedbackFeedRequest{};
        for (const FeedbackCategory category : FeedbackCategoryX::all())
            QTest::newRow(qPrintable(u"category "_s + FeedbackCategoryX::id(category)))
                << FeedbackFeedRequest{.filterCategory = category};
        for (const FeedbackPolarityScope scope :
             {FeedbackPolarityScope::positiveOnly, FeedbackPolarityScope::neutralOnly, FeedbackPolarityScope::negativeOnly,
              FeedbackPolarityScope::issueEvidence})
            QTest::newRow(qPrintable(u"sentiment "_s + FeedbackPolarityScopeX::name(scope)))
                << FeedbackFeedRequest{.polarityScope = scope};
        for (int rating = 1; rating <= 5; ++rating)
            QTest::newRow(qPrintable(u"rating %1"_s.arg(rating))) << FeedbackFeedRequest{.rating = rating};
        QTest::newRow("table A") << FeedbackFeedRequest{.tableId = u"A"_s};
        QTest::newRow("table B") << FeedbackFeedRequest{.tableId = u"B"_s};
        // The since field holds a number of seconds here, e.g. 86400 for a day; the test turns it
        // into a real start time.
        QTest::newRow("last 24 hours") << FeedbackFeedRequest{.since = PUtcTimestamp::fromMicrosecondsSinceEpoch(86400)};
        QTest::newRow("last 7 days") << FeedbackFeedRequest{.since = PUtcTimestamp::fromMicrosecondsSinceEpoch(604800)};
        QTest::newRow("issues about service")
            << FeedbackFeedRequest{.filterCategory = FeedbackCategory::service,
                                   .polarityScope = FeedbackPolarityScope::issueEvidence};
        QTest::newRow("food, negative, last 30 days")
            << FeedbackFeedRequest{.filterCategory = FeedbackCategory::food,
                                   .polarityScope = FeedbackPolarityScope::negativeOnly,
                                   .since = PUtcTimestamp::fromMicrosecondsSinceEpoch(2592000)};
        QTest::newRow("two stars at table A this week")
            << FeedbackFeedRequest{.rating = 2, .since = PUtcTimestamp::fromMicrosecondsSinceEpoch(604800),
                                   .tableId = u"A"_s};
        QTest::newRow("issues at table B")
            << FeedbackFeedRequest{.polarityScope = FeedbackPolarityScope::issueEvidence, .tableId = u"B"_s};
    }

    void everyFilterSelectsWhatItsDefinitionSays()
    {
        QFETCH(FeedbackFeedRequest, request);
        // The set is seeded by the first data row and reused by all later ones.
        if (!m_filterSet)
            QVERIFY(seedFilterSet());
        request.restaurantId = m_filterSet->restaurantId;
        if (request.tableId)
            request.tableId = *request.tableId == u"A" ? m_filterSet->tableA : m_filterSet->tableB;
        // The data rows carry the period in seconds; the start counts back from the seeding time.
        if (request.since)
            request.since = m_filterSet->now - std::chrono::seconds(request.since->microsecondsSinceEpoch());

        QList<FeedbackModel> held;
        // The same cursor paging as above, capped at 20 pages.
        for (int guard = 0; guard < 20; ++guard) {
            FeedbackFeedRequest next = request;
            next.offset = held.size();
            if (!held.isEmpty())
                next.cursor = FeedbackPageCursor::after(held.last());
            FB_AWAIT(page, m_feedback->getFeedbacks(next));
            held.append(page);
            if (page.size() < PFeedbackRepository::pageSize)
                break;
        }
        const int expected = sqlCount(sqlConditions(request));
        // -1 means psql failed.
        QVERIFY(expected >= 0);
        QCOMPARE(held.size(), expected);
        for (const FeedbackModel &feedback : held)
            QCOMPARE(feedback.restaurantId(), request.restaurantId);
        // Something to select, so the comparison means something (except where the set has none).
        if (QByteArray(QTest::currentDataTag()) != "everything")
            QVERIFY(expected < m_filterSet->total);
    }

    void offsetWithoutCursorIsRefused()
    {
        QVERIFY(signInNewOwner());
        // An offset of 20 without a cursor must be rejected before any rows are read.
        const auto settled = PTestWait::settle(m_feedback->getFeedbacks({.restaurantId = u"r"_s, .offset = 20}));
        const PArgumentError *error = PErrors::as<PArgumentError>(settled.error);
        QVERIFY2(error, describe(settled.error).constData());
        QCOMPARE(error->message(), u"Offset pagination is not stable; provide the previous page cursor."_s);
    }

    void presetsAreSavedListedAndDeleted()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        const QString other = createRestaurant(u"Harbor"_s);
        const FeedbackFiltersState lunch{.rating = FeedbackRatingScope::fiveStars, .period = FeedbackPeriodScope::last7Days};
        // Two presets go to the first restaurant and one to the second, to show that listing and
        // deleting stay within one restaurant.
        FB_AWAIT(first, m_presets->createPreset(restaurantId, u"Lunch"_s, lunch));
        FB_AWAIT(second, m_presets->createPreset(restaurantId, u"Issues"_s,
                                                 FeedbackFiltersState{.polarity = FeedbackPolarityScope::issueEvidence}));
        FB_AWAIT(elsewhere, m_presets->createPreset(other, u"Other"_s, {}));
        QCOMPARE(first.name(), u"Lunch"_s);
        QCOMPARE(first.filters(), lunch);
        QCOMPARE(first.restaurantId(), restaurantId);

        FB_AWAIT(listed, m_presets->getPresets(restaurantId));
        // The listing returns exactly the two presets of this restaurant, in the order they were
        // created.
        QCOMPARE(listed, (QList<FeedbackFilterPreset>{first, second}));

        // Deleting through the wrong restaurant deletes nothing and finds nothing: not an error.
        FB_AWAIT_DONE(m_presets->deletePreset(elsewhere.id(), restaurantId));
        FB_AWAIT(stillThere, m_presets->getPresets(other));
        QCOMPARE(stillThere, QList<FeedbackFilterPreset>{elsewhere});

        FB_AWAIT_DONE(m_presets->deletePreset(first.id(), restaurantId));
        FB_AWAIT(afterDelete, m_presets->getPresets(restaurantId));
        QCOMPARE(afterDelete, QList<FeedbackFilterPreset>{second});
        // A preset already gone is not an error either.
        FB_AWAIT_DONE(m_presets->deletePreset(first.id(), restaurantId));
    }

    void aRefusedDeleteFails()
    {
        QVERIFY(signInNewOwner());
        const QString restaurantId = createRestaurant(u"Aurora"_s);
        // The hosted backend may hold rows its policies keep from being deleted.
        QCOMPARE(m_server->superuserSql(
                     u"create policy keep_locked on public.restaurant_feedback_filter_presets as restrictive "
                     u"for delete to authenticated using (name <> 'Locked')"_s),
                 QString());
        FB_AWAIT(locked, m_presets->createPreset(restaurantId, u"Locked"_s, {}));
        const auto settled = PTestWait::settle(m_presets->deletePreset(locked.id(), restaurantId));
        // The refused delete must fail with a general exception, and the row must still be listed.
        QVERIFY2(PErrors::as<PGeneralException>(settled.error), describe(settled.error).constData());
        QCOMPARE(PErrors::text(settled.error), u"Exception: Saved filter could not be deleted"_s);
        FB_AWAIT(listed, m_presets->getPresets(restaurantId));
        QCOMPARE(listed, QList<FeedbackFilterPreset>{locked});
        // Dropping the policy returns an empty string when it succeeds, the same as creating it.
        QCOMPARE(m_server->superuserSql(
                     u"drop policy keep_locked on public.restaurant_feedback_filter_presets"_s),
                 QString());
    }

private:
    // The seeded restaurant, its two table ids, the seeding time that since bounds count back
    // from, and the row count.
    struct FilterSet
    {
        QString restaurantId;
        QString tableA;
        QString tableB;
        PUtcTimestamp now;
        int total = 0;
    };

    // Eighty rows spread over 36 days with every kind of signal: ratings, tables, tags both ways, AI
    // verdicts (unmentioned and miscapitalised ones included) and analyses of odd shapes.
    bool seedFilterSet()
    {
        // Any failed step returns false, leaving m_filterSet empty so the next data row tries
        // again.
        if (!signInNewOwner())
            return false;
        FilterSet set;
        set.restaurantId = createRestaurant(u"Filters"_s);
        const auto a = PTestWait::settle(m_tables->createTable(set.restaurantId, u"A"_s));
        const auto b = PTestWait::settle(m_tables->createTable(set.restaurantId, u"B"_s));
        if (a.error || b.error)
            return false;
        set.tableA = a.value->id();
        set.tableB = b.value->id();
        set.now = PUtcTimestamp::now();
        const QStringList polarities{u"positive"_s, u"negative"_s, u"mixed"_s, u"Negative"_s};
        QJsonArray rows;
        for (int i = 0; i < 80; ++i) {
            // Example for i = 1: rating 1 + 7 % 5 = 3, table B, no tags, negative tag atmosphere,
            // and a service verdict that is mentioned as true with polarity negative.
            QJsonObject row{{"restaurant_id", set.restaurantId},
                            {"rating", 1 + (i * 7) % 5},
                            {"table_id", i % 3 == 0 ? QJsonValue(set.tableA)
                                                    : i % 3 == 1 ? QJsonValue(set.tableB) : QJsonValue(QJsonValue::Null)},
                            {"created_at", (set.now - std::chrono::hours(11 * i) - std::chrono::microseconds(i)).toIsoString()}};
            if (i % 2 == 0)
                row["tags"] = QJsonArray{categoryIds[i % 5]};
            if (i % 5 == 1)
                row["negative_tags"] = QJsonArray{categoryIds[(i * 3) % 5]};
            // Every eleventh row has an analysis that is an array instead of an object, and rows
            // with i % 6 == 5 have none.
            if (i % 11 == 0) {
                row["ai_analysis"] = QJsonArray{1};
            } else if (i % 6 != 5) {
                // When i % 4 == 3 the mention is the string "true" and the polarity is "Negative",
                // a row that no issue condition accepts.
                const QJsonObject verdict{{"mentioned", i % 4 != 3 ? QJsonValue(true) : QJsonValue(u"true"_s)},
                                          {"polarity", polarities[i % 4]},
                                          {"confidence", 0.5}};
                row["ai_analysis"] = QJsonObject{{"summary", "s"}, {"categories", QJsonObject{{categoryIds[(i + 1) % 5], verdict}}}};
            }
            rows.append(row);
        }
        if (m_server->insertFeedback(rows).status != 201)
            return false;
        // The total, 80, bounds every filtered count in everyFilterSelectsWhatItsDefinitionSays.
        set.total = rows.size();
        m_filterSet = set;
        return true;
    }

    // The rows of the restaurant as PostgreSQL orders them: newest first, ties by id.
    QStringList databaseOrder(const QString &restaurantId) const
    {
        // Asks the REST API with the current session's token for ids ordered like the repository's
        // pages; 1000 covers the 260 rows.
        const auto reply = m_server->rest(
            "GET", u"/rest/v1/feedbacks?select=id&restaurant_id=eq.%1&order=created_at.desc,id.desc&limit=1000"_s.arg(restaurantId).toUtf8(),
            {}, m_supabase->auth().currentSession()->accessToken);
        QStringList ids;
        for (const QJsonValue &row : reply.array())
            ids.append(row.toObject().value("id").toString());
        return ids;
    }

    // Counts rows of public.feedbacks directly in PostgreSQL; -1 when psql fails.
    int sqlCount(const QString &conditions) const
    {
        QString psql = QStandardPaths::findExecutable(u"psql"_s);
        // Falls back to a fixed install path when psql is not on PATH.
        if (psql.isEmpty())
            psql = u"/usr/lib/postgresql/15/bin/psql"_s;
        QProcess process;
        // The host is a directory under the server's data dir, which psql treats as a socket
        // directory; -Atqc prints only the bare count.
        process.start(psql, {u"-h"_s, m_server->dataDir() + u"/pg"_s, u"-p"_s, u"5432"_s, u"-U"_s, u"postgres"_s,
                             u"-d"_s, u"postgres"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-Atqc"_s,
                             u"select count(*) from public.feedbacks where "_s + conditions});
        // Waits up to 30 seconds; a timeout or non-zero exit logs psql's error output.
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            qWarning("psql: %s", process.readAllStandardError().constData());
            return -1;
        }
        bool ok = false;
        const int count = process.readAllStandardOutput().trimmed().toInt(&ok);
        return ok ? count : -1;
    }

    bool signInNewOwner()
    {
        // A unique email per call gives each test its own owner, so earlier rows never show up.
        const QString email = PDevServerLauncher::uniqueEmail(u"feedback"_s);
        if (m_server->createOwner(email, u"secret-123"_s).isEmpty())
            return false;
        return !PTestWait::settle(m_supabase->auth().signInWithPassword(email, u"secret-123"_s)).error;
    }

    QString createRestaurant(const QString &name)
    {
        const auto created = PTestWait::settle(m_restaurants->createRestaurant(name));
        // An empty id means creation failed, and the later calls using it fail.
        return created.error ? QString() : created.value->id();
    }

    std::unique_ptr<PDevServerLauncher> m_server;
    LogCapture m_log;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PRestaurantRepository> m_restaurants;
    std::unique_ptr<PQRCodeRepository> m_tables;
    std::unique_ptr<PFeedbackRepository> m_feedback;
    std::unique_ptr<PFeedbackFilterPresetRepository> m_presets;
    // Empty until seedFilterSet() succeeds.
    std::optional<FilterSet> m_filterSet;
};

P_TEST_GUILESS_MAIN(TestFeedbackRepository)
#include "test_feedback_repository.moc"
