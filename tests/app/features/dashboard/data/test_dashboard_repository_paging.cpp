#include "app/data/supabase_data_source.h"
#include "app/features/dashboard/data/dashboard_repository.h"
#include "app/utils/app_error.h"
#include "platform/errors/exceptions.h"

#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString pagingRestaurant = u"r1"_s;
const PUtcTimestamp pagingEpoch = *PUtcTimestamp::parse(u"2026-03-01T00:00:00Z"_s);

// Rows `from` .. from + count - 1 of a period, one second apart, in the read order, as JSON text.
QByteArray pagingRows(qint64 from, qint64 count)
{
    QByteArray rows = "[";
    for (qint64 index = from; index < from + count; ++index) {
        if (index > from)
            rows += ',';
        const QJsonObject row{{u"id"_s, u"%1"_s.arg(index, 12, 10, QLatin1Char('0'))},
                              {u"restaurant_id"_s, pagingRestaurant},
                              {u"table_id"_s, QJsonValue::Null},
                              {u"comment"_s, QJsonValue::Null},
                              {u"ai_analysis"_s, QJsonValue::Null},
                              {u"rating"_s, int(1 + index % 5)},
                              {u"tags"_s, QJsonArray{}},
                              {u"negative_tags"_s, QJsonArray{}},
                              {u"created_at"_s, (pagingEpoch + std::chrono::seconds(index)).toIsoString()}};
        rows += QJsonDocument(row).toJson(QJsonDocument::Compact);
    }
    return rows + ']';
}

// A page of rows with the period's count in Content-Range.
PScriptedReply pagingPage(const QByteArray &rows, qint64 count)
{
    return PScriptedReply::json(200, rows, {{"Content-Range", "0-999/" + QByteArray::number(count)}});
}

// What a backend answers to the n-th page request (0 first) of one read.
using PagingScript = std::function<PScriptedReply(int request)>;

} // namespace

Q_DECLARE_METATYPE(PagingScript)

// A period read against a backend that lies about its rows, through a scripted server: the read
// ends whatever the backend sends, takes no more rows than it asked for, and otherwise fails with a
// failure whose user text is the read's own.
class TestDashboardRepositoryPaging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<PScriptedHttpServer>();
        m_supabase = PTestDataSource::makeSignedIn(m_server->url(), u"user-1"_s, m_log.logger);
        QVERIFY(m_supabase);
        m_repository = std::make_unique<PDashboardRepository>(
            m_supabase, m_log.logger, [] { return pagingEpoch + std::chrono::hours(24 * 400); }, QTimeZone::utc());
    }

    void cleanupTestCase()
    {
        m_repository.reset();
        PTestDataSource::dispose(m_supabase);
        m_server.reset();
    }

    void readsEndWhateverTheBackendSends_data()
    {
        QTest::addColumn<PagingScript>("script");
        QTest::addColumn<int>("rows");     // what the read gives; -1: it fails
        QTest::addColumn<int>("requests"); // the pages it asks for

        QTest::newRow("a first page far beyond the count") << PagingScript([](int) {
            return pagingPage(pagingRows(0, 100'000), 10);
        }) << 10 << 1;
        QTest::newRow("pages longer than asked") << PagingScript([](int request) {
            return pagingPage(pagingRows(1000 * request, 1500), 2500);
        }) << 2500 << 3;
        QTest::newRow("a count below the rows") << PagingScript([](int request) {
            return pagingPage(pagingRows(1000 * request, 1000), 1500);
        }) << 1500 << 2;
        QTest::newRow("the same page again and again") << PagingScript([](int) {
            return pagingPage(pagingRows(0, 1000), 5000);
        }) << -1 << 2;
        QTest::newRow("a page that starts inside the one before") << PagingScript([](int request) {
            return pagingPage(pagingRows(500 * request, 1000), 5000);
        }) << -1 << 2;
        QTest::newRow("a count beyond any period") << PagingScript([](int request) {
            return pagingPage(pagingRows(1000 * request, 1000), 1'000'000'000'000);
        }) << -1 << 1;
        QTest::newRow("a count just above the most one read takes") << PagingScript([](int request) {
            return pagingPage(pagingRows(1000 * request, 1000), PDashboardRepository::maxPeriodRows + 1);
        }) << -1 << 1;
        QTest::newRow("rows running backwards") << PagingScript([](int request) {
            const QJsonArray rows = QJsonDocument::fromJson(pagingRows(1000 * request, 1000)).array();
            QJsonArray reversed;
            for (qsizetype index = rows.size() - 1; index >= 0; --index)
                reversed.append(rows.at(index));
            return pagingPage(QJsonDocument(reversed).toJson(QJsonDocument::Compact), 3000);
        }) << -1 << 1;
    }

    void readsEndWhateverTheBackendSends()
    {
        QFETCH(PagingScript, script);
        QFETCH(int, rows);
        QFETCH(int, requests);

        for (const bool statistics : {false, true}) {
            m_server->clear();
            int served = 0;
            m_server->route("GET", u"/rest/v1/feedbacks"_s, [&served, &script](const PRecordedRequest &) {
                return script(served++);
            });
            int read = -1;
            std::exception_ptr failure;
            if (statistics) {
                auto settled = PTestWait::settle(m_repository->getDashboardStats(pagingRestaurant, u"allTime"_s),
                                                 std::chrono::seconds(30));
                QVERIFY(settled.done);
                failure = settled.error;
                if (settled.succeeded())
                    read = int(settled.value->totalFeedbacks);
            } else {
                auto settled = PTestWait::settle(m_repository->getRatingTrend(pagingRestaurant, DashboardPeriod::allTime),
                                                 std::chrono::seconds(30));
                QVERIFY(settled.done);
                failure = settled.error;
                if (settled.succeeded()) {
                    read = 0;
                    for (const RatingTrendPoint &point : *settled.value)
                        read += int(point.count);
                }
            }
            QCOMPARE(read, rows);
            QCOMPARE(served, requests);
            QCOMPARE(m_server->requestCount(), requests);
            if (rows < 0) {
                QVERIFY(PErrors::as<PFormatException>(failure));
                // The page shows the read's own failure text, never the text of a failed save.
                QCOMPARE(PAppError::readMessage(failure, u"Could not load the dashboard"_s), u"Could not load the dashboard"_s);
            }
        }
    }

    // The newest rows: at most the five asked for, however many come.
    void recentRowsAreFiveAtMost()
    {
        m_server->clear();
        m_server->route("GET", u"/rest/v1/feedbacks"_s,
                        [](const PRecordedRequest &) { return PScriptedReply::json(200, pagingRows(0, 20'000)); });
        auto settled = PTestWait::settle(m_repository->getRecentFeedbacks(pagingRestaurant), std::chrono::seconds(30));
        QVERIFY(settled.succeeded());
        QCOMPARE(settled.value->size(), 5);
        QCOMPARE(settled.value->first().value(u"id"_s).toString(), u"%1"_s.arg(0, 12, 10, QLatin1Char('0')));
    }

private:
    PTestLog m_log;
    std::unique_ptr<PScriptedHttpServer> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PDashboardRepository> m_repository;
};

P_TEST_MAIN(TestDashboardRepositoryPaging)
#include "test_dashboard_repository_paging.moc"
