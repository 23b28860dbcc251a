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
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <cmath>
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

// The row a page request starts at: its offset, the row after its keyset (the ids are the rows'
// numbers), or the period's first row.
qint64 pagingStart(const PRecordedRequest &request)
{
    if (request.query.hasQueryItem(u"offset"_s))
        return request.query.queryItemValue(u"offset"_s).toLongLong();
    static const QRegularExpression after(u"id\\.gt\\.\"?(\\d+)"_s);
    const QRegularExpressionMatch match = after.match(request.query.queryItemValue(u"or"_s, QUrl::FullyDecoded));
    return match.hasMatch() ? match.captured(1).toLongLong() + 1 : 0;
}

// What a backend answers to the n-th page request (0 first) of one read, starting at row `start`.
using PagingScript = std::function<PScriptedReply(int request, qint64 start)>;

} // namespace

Q_DECLARE_METATYPE(PagingScript)

// A period read against a backend that lies about its rows, through a scripted server: the read,
// page after page or in slices side by side, ends whatever the backend sends, takes no more rows than
// it asked for, and otherwise fails with a failure whose user text is the read's own.
class TestDashboardRepositoryPaging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<PScriptedHttpServer>();
        m_supabase = PTestDataSource::makeSignedIn(m_server->url(), u"user-1"_s, m_log.logger);
        QVERIFY(m_supabase);
        renewRepository();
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
        QTest::addColumn<int>("requests"); // the pages it asks for, read page after page
        // … and read in slices side by side: what it gives, and its requests (the count with the first
        // row, the slices' pages, the one row after each joint between two slices)
        QTest::addColumn<int>("slicedRows");
        QTest::addColumn<int>("slicedRequests");

        // Read in slices, the rows after the first are asked by keyset: the backend sends the first
        // rows again.
        QTest::newRow("a first page far beyond the count") << PagingScript([](int, qint64) {
            return pagingPage(pagingRows(0, 2000), 10);
        }) << 10 << 1 << -1 << 2;
        QTest::newRow("pages longer than asked") << PagingScript([](int, qint64 start) {
            return pagingPage(pagingRows(start, 1500), 2500);
        }) << 2500 << 3 << 2500 << 6;
        QTest::newRow("a count below the rows") << PagingScript([](int, qint64 start) {
            return pagingPage(pagingRows(start, 1000), 1500);
        }) << 1500 << 2 << 1500 << 4;
        // Each slice asks once and fails.
        QTest::newRow("the same page again and again") << PagingScript([](int, qint64) {
            return pagingPage(pagingRows(0, 1000), 5000);
        }) << -1 << 2 << -1 << 6;
        QTest::newRow("a page that starts inside the one before") << PagingScript([](int, qint64 start) {
            return pagingPage(pagingRows(std::max<qint64>(0, start - 500), 1000), 5000);
        }) << -1 << 2 << -1 << 6;
        QTest::newRow("a count beyond any period") << PagingScript([](int, qint64 start) {
            return pagingPage(pagingRows(start, 1000), 1'000'000'000'000);
        }) << -1 << 1 << -1 << 1;
        QTest::newRow("a count just above the most one read takes") << PagingScript([](int, qint64 start) {
            return pagingPage(pagingRows(start, 1000), PDashboardRepository::maxPeriodRows + 1);
        }) << -1 << 1 << -1 << 1;
        QTest::newRow("rows running backwards") << PagingScript([](int, qint64 start) {
            const QJsonArray rows = QJsonDocument::fromJson(pagingRows(start, 1000)).array();
            QJsonArray reversed;
            for (qsizetype index = rows.size() - 1; index >= 0; --index)
                reversed.append(rows.at(index));
            return pagingPage(QJsonDocument(reversed).toJson(QJsonDocument::Compact), 3000);
        }) << -1 << 1 << -1 << 4;
        QTest::newRow("a slice's pages shorter than asked") << PagingScript([](int, qint64 start) {
            return pagingPage(pagingRows(start, std::min<qint64>(300, 4500 - start)), 4500);
        }) << 4500 << 15 << 4500 << 23;
        // A true count, one row a page: the read would take a request a row. It ends at the first
        // rows after a page far shorter than asked.
        QTest::newRow("one row a page") << PagingScript([](int, qint64 start) {
            return pagingPage(pagingRows(start, 1), 1000);
        }) << -1 << 2 << -1 << 3;
    }

    void readsEndWhateverTheBackendSends()
    {
        QFETCH(PagingScript, script);
        QFETCH(int, rows);
        QFETCH(int, requests);
        QFETCH(int, slicedRows);
        QFETCH(int, slicedRequests);

        for (const int slices : {1, PDashboardRepository::defaultSlicesAtOnce}) {
            m_repository->setSlicesAtOnce(slices);
            for (const bool statistics : {false, true}) {
                m_server->clear();
                int served = 0;
                m_server->route("GET", u"/rest/v1/feedbacks"_s, [&served, &script](const PRecordedRequest &request) {
                    return script(served++, pagingStart(request));
                });
                const ReadResult read = readPeriod(statistics);
                QVERIFY(read.done);
                QCOMPARE(read.rows, slices == 1 ? rows : slicedRows);
                const int expected = slices == 1 ? requests : slicedRequests;
                QCOMPARE(served, expected);
                QCOMPARE(m_server->requestCount(), expected);
                if (read.rows < 0) {
                    QVERIFY(PErrors::as<PFormatException>(read.failure));
                    // The page shows the read's own failure text, never the text of a failed save.
                    QCOMPARE(PAppError::readMessage(read.failure, u"Could not load the dashboard"_s), u"Could not load the dashboard"_s);
                }
            }
        }
        m_repository->setSlicesAtOnce(PDashboardRepository::defaultSlicesAtOnce);
    }

    // Rows that go while a period is read in slices: the slices' offsets were taken before a row of
    // the first slice went, the keyset pages after. The first slice then reaches into the next one:
    // the period is read again in one piece, and every row that is left counts once.
    void slicesThatDoNotJoinUpAreReadAgain_data()
    {
        QTest::addColumn<bool>("statistics");
        QTest::newRow("statistics") << true;
        QTest::newRow("trend") << false;
    }

    void slicesThatDoNotJoinUpAreReadAgain()
    {
        QFETCH(bool, statistics);
        constexpr qint64 total = 5000;
        constexpr qint64 gone = 500;
        // The rows left, from `start` on.
        const auto rowsLeft = [](qint64 start, qint64 count) {
            QJsonArray rows;
            for (const QJsonValue &row : QJsonDocument::fromJson(pagingRows(0, total)).array()) {
                if (row[u"id"_s].toString().toLongLong() != gone)
                    rows.append(row);
            }
            QJsonArray page;
            for (qint64 index = start; index < std::min<qint64>(rows.size(), start + count); ++index)
                page.append(rows.at(index));
            return QJsonDocument(page).toJson(QJsonDocument::Compact);
        };
        m_server->clear();
        m_server->route("GET", u"/rest/v1/feedbacks"_s, [&rowsLeft](const PRecordedRequest &request) {
            if (request.query.hasQueryItem(u"offset"_s)) // counted before the row went
                return pagingPage(pagingRows(pagingStart(request), 1000), total);
            qint64 start = pagingStart(request);
            if (start > gone)
                --start;
            return pagingPage(rowsLeft(start, 1000), total - 1);
        });
        const ReadResult read = readPeriod(statistics);
        QVERIFY(read.done);
        QVERIFY(!read.failure);
        QCOMPARE(read.rows, int(total - 1));
        QCOMPARE(read.ratingSum, [] {
            qint64 sum = 0;
            for (qint64 index = 0; index < total; ++index)
                sum += index == gone ? 0 : 1 + index % 5;
            return sum;
        }());
        // The count with the first row, one page of each of the five slices; then the period again
        // page by page.
        QCOMPARE(m_server->requestCount(), 1 + 5 + 5);
    }

    // A row that goes after the slice holding it read it, but before a later slice's offset is
    // read: that slice starts one row on, and the row at its planned start would be read by none.
    void slicesThatLeaveARowOutAreReadAgain_data()
    {
        QTest::addColumn<bool>("statistics");
        QTest::newRow("statistics") << true;
        QTest::newRow("trend") << false;
    }

    void slicesThatLeaveARowOutAreReadAgain()
    {
        QFETCH(bool, statistics);
        constexpr qint64 total = 5000;
        constexpr qint64 gone = 500;
        m_server->clear();
        m_server->route("GET", u"/rest/v1/feedbacks"_s, [](const PRecordedRequest &request) {
            const qint64 limit = request.query.queryItemValue(u"limit"_s).toLongLong();
            // Pages starting within the first thousand rows by keyset (the first slice's) were read
            // before the row went; every offset and every later page after.
            const bool offset = request.query.hasQueryItem(u"offset"_s);
            const qint64 start = pagingStart(request);
            if (!offset && start <= 1000)
                return pagingPage(pagingRows(start, std::min(limit, total - start)), total);
            QJsonArray rows;
            qint64 skipped = 0;
            for (const QJsonValue &row : QJsonDocument::fromJson(pagingRows(0, total)).array()) {
                const qint64 id = row[u"id"_s].toString().toLongLong();
                if (id == gone)
                    continue;
                if (offset ? skipped++ < start : id < start)
                    continue;
                if (rows.size() < limit)
                    rows.append(row);
            }
            return pagingPage(QJsonDocument(rows).toJson(QJsonDocument::Compact), total);
        });
        const ReadResult read = readPeriod(statistics);
        QVERIFY(read.done);
        QVERIFY(!read.failure);
        // Read again page by page: the row that went was read before it went, every other row once.
        QCOMPARE(read.rows, int(total));
        QCOMPARE(read.ratingSum, [] {
            qint64 sum = 0;
            for (qint64 index = 0; index < total; ++index)
                sum += 1 + index % 5;
            return sum;
        }());
        // The count with the first row, one page of each of the five slices and the last slice's ask
        // for its missing row, the row after each of the four joints; then the period again page by
        // page.
        QCOMPARE(m_server->requestCount(), 1 + 5 + 1 + 4 + 5);
    }

    // The newest rows: at most the five asked for, however many come.
    void recentRowsAreFiveAtMost()
    {
        m_server->clear();
        m_server->route("GET", u"/rest/v1/feedbacks"_s,
                        [](const PRecordedRequest &) { return PScriptedReply::json(200, pagingRows(0, 20'000)); });
        auto settled = PTestWait::settleToItsEnd(m_repository->getRecentFeedbacks(pagingRestaurant), std::chrono::seconds(30));
        QVERIFY(settled.succeeded());
        QCOMPARE(settled.value->size(), 5);
        QCOMPARE(settled.value->first().value(u"id"_s).toString(), u"%1"_s.arg(0, 12, 10, QLatin1Char('0')));
    }

    // Newest rows too large together for one answer (a 10 MiB and a 1 MiB comment among them, more
    // than the 11 MiB an answer of five rows may be): they are read one by one, and only the row too
    // large even alone (over the 3 MiB of an answer of one) is left out.
    void recentRowsTooLargeTogetherAreReadOneByOne()
    {
        QJsonArray rows = QJsonDocument::fromJson(pagingRows(0, 5)).array();
        const auto withComment = [&rows](qsizetype index, qsizetype bytes) {
            QJsonObject row = rows.at(index).toObject();
            row.insert(u"comment"_s, QString(bytes, u'x'));
            rows.replace(index, row);
        };
        withComment(1, 10 * 1024 * 1024);
        withComment(3, 1024 * 1024);
        m_server->clear();
        m_server->route("GET", u"/rest/v1/feedbacks"_s, [&rows](const PRecordedRequest &request) {
            const QString id = request.query.queryItemValue(u"id"_s).remove(u"eq."_s);
            const bool keysOnly = !request.query.queryItemValue(u"select"_s).contains(u"comment"_s);
            QJsonArray answer;
            for (const QJsonValue &value : std::as_const(rows)) {
                QJsonObject row = value.toObject();
                if (!id.isEmpty() && row.value(u"id"_s).toString() != id)
                    continue;
                if (keysOnly)
                    row = QJsonObject{{u"id"_s, row.value(u"id"_s)}, {u"created_at"_s, row.value(u"created_at"_s)}};
                answer.append(row);
            }
            return PScriptedReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
        });
        auto settled = PTestWait::settleToItsEnd(m_repository->getRecentFeedbacks(pagingRestaurant), std::chrono::seconds(30));
        QVERIFY2(settled.succeeded(), settled.error ? qPrintable(PErrors::text(settled.error)) : "not done");
        QStringList ids;
        for (const QJsonObject &row : *settled.value)
            ids.append(row.value(u"id"_s).toString().right(1));
        QCOMPARE(ids, (QStringList{u"0"_s, u"2"_s, u"3"_s, u"4"_s}));
        QCOMPARE(settled.value->at(2).value(u"comment"_s).toString().size(), 1024 * 1024);
        // The five together, their keys, then each row alone.
        QCOMPARE(m_server->requestCount(), 1 + 1 + 5);
    }

private:
    struct ReadResult
    {
        bool done = false;
        int rows = -1; // the rows the read counted; -1 when it failed
        qint64 ratingSum = 0;
        std::exception_ptr failure;
    };

    // A repository that read nothing yet, reading as many slices at once as the one before (a trend
    // asked after a statistics read would otherwise come from its rows).
    void renewRepository()
    {
        const int slices = m_repository ? m_repository->slicesAtOnce() : PDashboardRepository::defaultSlicesAtOnce;
        m_repository = std::make_unique<PDashboardRepository>(
            m_supabase, m_log.logger, [] { return pagingEpoch + std::chrono::hours(24 * 400); }, QTimeZone::utc());
        m_repository->setSlicesAtOnce(slices);
    }

    // Reads the whole period for the statistics or for the trend, on a repository that read nothing yet.
    ReadResult readPeriod(bool statistics)
    {
        renewRepository();
        ReadResult result;
        if (statistics) {
            auto settled = PTestWait::settleToItsEnd(m_repository->getDashboardStats(pagingRestaurant, DashboardPeriod::allTime),
                                             std::chrono::seconds(30));
            result.done = settled.done;
            result.failure = settled.error;
            if (settled.succeeded()) {
                result.rows = int(settled.value->totalFeedbacks);
                result.ratingSum = std::llround(settled.value->averageRating * double(settled.value->totalFeedbacks));
            }
        } else {
            auto settled = PTestWait::settleToItsEnd(m_repository->getRatingTrend(pagingRestaurant, DashboardPeriod::allTime),
                                             std::chrono::seconds(30));
            result.done = settled.done;
            result.failure = settled.error;
            if (settled.succeeded()) {
                result.rows = 0;
                for (const RatingTrendPoint &point : *settled.value) {
                    result.rows += int(point.count);
                    result.ratingSum += std::llround(point.averageRating * double(point.count));
                }
            }
        }
        return result;
    }

    PTestLog m_log;
    std::unique_ptr<PScriptedHttpServer> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PDashboardRepository> m_repository;
};

P_TEST_MAIN(TestDashboardRepositoryPaging)
#include "test_dashboard_repository_paging.moc"
