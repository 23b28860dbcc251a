#include "app/features/dashboard/data/dashboard_repository.h"
#include "app/features/insights/insights_local_backend.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace PInsightsTest;
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject row(const QString &restaurantId, int rating, const PUtcTimestamp &createdAt, QJsonObject extra = {})
{
    extra.insert(u"restaurant_id"_s, restaurantId);
    extra.insert(u"rating"_s, rating);
    extra.insert(u"created_at"_s, createdAt.toIsoString());
    return extra;
}

QJsonArray texts(const QStringList &values)
{
    return QJsonArray::fromStringList(values);
}

} // namespace

// The dashboard's reads against the local backend, which answers at most 300 rows per read here:
// a period is read whole however the backend caps its answers.
class TestDashboardRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(300), qPrintable(m_backend.server->errorString()));
    }

    void cleanupTestCase()
    {
        m_backend.stop();
    }

    void statisticsOfEachPeriodAreExact()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const PUtcTimestamp now = PUtcTimestamp::parse(u"2026-12-15T12:00:00Z"_s).value();
        QJsonArray rows;
        const QList<int> day = {5, 5, 5, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}; // 35 + 52 = 87
        for (int i = 0; i < day.size(); ++i) {
            QJsonObject extra;
            if (i == 0) {
                extra.insert(u"comment"_s, u"Суп был холодный"_s);
                extra.insert(u"negative_tags"_s, texts({u"food"_s}));
            }
            rows.append(row(restaurantId, day.at(i), now - std::chrono::hours(1) - std::chrono::seconds(i), extra));
        }
        // Three days ago, twelve days ago, forty days ago.
        rows.append(row(restaurantId, 1, now - std::chrono::hours(72), {{u"tags"_s, texts({u"service"_s})}}));
        rows.append(row(restaurantId, 2, now - std::chrono::hours(24 * 12)));
        rows.append(row(restaurantId, 3, now - std::chrono::hours(24 * 40)));
        // Just outside the last 24 hours.
        rows.append(row(restaurantId, 1, now - std::chrono::hours(24) - std::chrono::microseconds(1)));
        QCOMPARE(m_backend.server->insertFeedback(rows).status, 201);

        PDashboardRepository repository(m_backend.supabase, m_backend.log.logger, [now] { return now; }, QTimeZone::utc());
        QR_AWAIT(daily, repository.getDashboardStats(restaurantId, DashboardPeriod::daily));
        QCOMPARE(daily.period, DashboardPeriod::daily);
        QCOMPARE(daily.totalFeedbacks, 20);
        QCOMPARE(daily.averageRatingText(), u"4.4"_s);
        QCOMPARE(daily.expandedStats.at(0).issueCount, 1);
        QCOMPARE(daily.expandedStats.at(0).topEvidences.size(), 1);
        QCOMPARE(daily.expandedStats.at(0).topEvidences.first().quote, u"Суп был холодный"_s);
        QCOMPARE(daily.weakestCategories.size(), 1);

        QR_AWAIT(weekly, repository.getDashboardStats(restaurantId, DashboardPeriod::weekly));
        QCOMPARE(weekly.totalFeedbacks, 22);
        QCOMPARE(weekly.guestTagStats.at(2).positiveCount, 1);
        QR_AWAIT(monthly, repository.getDashboardStats(restaurantId, DashboardPeriod::monthly));
        QCOMPARE(monthly.totalFeedbacks, 23);
        QR_AWAIT(allTime, repository.getDashboardStats(restaurantId, DashboardPeriod::allTime));
        QCOMPARE(allTime.totalFeedbacks, 24);
        QCOMPARE(allTime.averageRating, (87.0 + 1 + 2 + 3 + 1) / 24.0);
    }

    void aCappedBackendStillGivesEveryRow()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        // The generator makes some rows share one created_at: the keyset must neither skip nor
        // repeat them across page ends.
        const QJsonObject generate{{u"restaurantId"_s, restaurantId}, {u"count"_s, 2500}, {u"seed"_s, 7}};
        QCOMPARE(m_backend.server->generateFeedback(generate).status, 201);
        PDashboardRepository repository(m_backend.supabase, m_backend.log.logger);
        m_backend.transport->clear();
        QR_AWAIT(stats, repository.getDashboardStats(restaurantId, DashboardPeriod::allTime));
        QCOMPARE(stats.totalFeedbacks, 2500);
        // 300 rows a read: the count with the first row, then three slices of 1 000, 1 000 and 499 rows
        // (4 + 4 + 2 reads), and the row after each of the two joints between them.
        QCOMPARE(m_backend.transport->answered(), QStringList(13, u"/rest/v1/feedbacks"_s));
        const QString sum = m_backend.server->superuserSql(
            u"do $$ begin if (select sum(rating) from public.feedbacks where restaurant_id = '%1') <> %2 then "
            u"raise exception 'sum differs'; end if; end $$"_s.arg(restaurantId).arg(std::llround(stats.averageRating * 2500)));
        QCOMPARE(sum, QString());

        QR_AWAIT(trend, repository.getRatingTrend(restaurantId, DashboardPeriod::allTime));
        qint64 counted = 0;
        QString previous;
        for (const RatingTrendPoint &point : trend) {
            counted += point.count;
            QVERIFY(point.day > previous);
            previous = point.day;
            QVERIFY(point.averageRating >= 1 && point.averageRating <= 5);
        }
        QCOMPARE(counted, 2500);
    }

    // A period read in slices side by side gives the figures, the quotes and the trend of one read
    // in order, however many slices (rows sharing one created_at across slice ends included), also
    // when the statistics and the trend are read side by side.
    void slicedReadsGiveTheFiguresOfOneReadInOrder()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const QJsonObject generate{{u"restaurantId"_s, restaurantId}, {u"count"_s, 6000}, {u"seed"_s, 13}};
        QCOMPARE(m_backend.server->generateFeedback(generate).status, 201);
        PDashboardRepository repository(m_backend.supabase, m_backend.log.logger, &PUtcTimestamp::now, QTimeZone(3600));
        repository.setSlicesAtOnce(1);
        // The trend read on its own, before any statistics.
        QR_AWAIT(trendInOrder, repository.getRatingTrend(restaurantId, DashboardPeriod::allTime));
        QR_AWAIT(inOrder, repository.getDashboardStats(restaurantId, DashboardPeriod::allTime));
        QCOMPARE(inOrder.totalFeedbacks, 6000);
        QVERIFY(trendInOrder.size() > 1);
        for (const int slices : {3, 6}) {
            repository.setSlicesAtOnce(slices);
            auto reading = repository.getDashboardStats(restaurantId, DashboardPeriod::allTime);
            auto trendReading = repository.getRatingTrend(restaurantId, DashboardPeriod::allTime);
            QR_AWAIT(trend, std::move(trendReading));
            QR_AWAIT(sliced, std::move(reading));
            QCOMPARE(trend, trendInOrder);
            QCOMPARE(sliced.totalFeedbacks, inOrder.totalFeedbacks);
            QCOMPARE(sliced.averageRating, inOrder.averageRating);
            QCOMPARE(sliced.taggedFeedbacks, inOrder.taggedFeedbacks);
            QCOMPARE(sliced.tagMentions, inOrder.tagMentions);
            QCOMPARE(sliced.guestTagStats, inOrder.guestTagStats);
            QCOMPARE(sliced.topGuestTags, inOrder.topGuestTags);
            QCOMPARE(sliced.expandedStats.size(), inOrder.expandedStats.size());
            for (qsizetype index = 0; index < inOrder.expandedStats.size(); ++index) {
                const ExpandedCategoryStat &got = sliced.expandedStats.at(index);
                const ExpandedCategoryStat &expected = inOrder.expandedStats.at(index);
                QCOMPARE(got.topEvidences, expected.topEvidences);
                QCOMPARE(got.mentionCount, expected.mentionCount);
                QCOMPARE(got.aiMentionCount, expected.aiMentionCount);
                QCOMPARE(got.issueCount, expected.issueCount);
                // Weight sums added in another grouping may differ in their last bits.
                QCOMPARE(got.positiveWeight, expected.positiveWeight);
                QCOMPARE(got.negativeWeight, expected.negativeWeight);
                QCOMPARE(got.score, expected.score);
                QCOMPARE(got.averageIssueRating, expected.averageIssueRating);
            }
            QCOMPARE(sliced.weakestCategories.size(), inOrder.weakestCategories.size());
            for (qsizetype index = 0; index < inOrder.weakestCategories.size(); ++index)
                QCOMPARE(sliced.weakestCategories.at(index).category, inOrder.weakestCategories.at(index).category);
        }
        QVERIFY(std::any_of(inOrder.expandedStats.cbegin(), inOrder.expandedStats.cend(),
                            [](const ExpandedCategoryStat &stat) { return !stat.topEvidences.isEmpty(); }));
    }

    // The trend is taken from the rows of the statistics: asked while they are read, or as the first
    // trend after they came. Any other trend is read on its own, and a failed read keeps none.
    void theTrendComesWithTheFigures()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const QJsonObject generate{{u"restaurantId"_s, restaurantId}, {u"count"_s, 1200}, {u"seed"_s, 5}};
        QCOMPARE(m_backend.server->generateFeedback(generate).status, 201);
        PDashboardRepository alone(m_backend.supabase, m_backend.log.logger, &PUtcTimestamp::now, QTimeZone(-5 * 3600));
        QR_AWAIT(expected, alone.getRatingTrend(restaurantId, DashboardPeriod::allTime));
        QVERIFY(expected.size() > 1);

        PDashboardRepository repository(m_backend.supabase, m_backend.log.logger, &PUtcTimestamp::now, QTimeZone(-5 * 3600));
        m_backend.transport->clear();
        // Asked twice while the figures are read, and once after they came: one read.
        auto reading = repository.getDashboardStats(restaurantId, DashboardPeriod::allTime);
        auto first = repository.getRatingTrend(restaurantId, DashboardPeriod::allTime);
        auto second = repository.getRatingTrend(restaurantId, DashboardPeriod::allTime);
        QR_AWAIT(joined, std::move(first));
        QR_AWAIT(joinedAgain, std::move(second));
        QR_AWAIT(stats, std::move(reading));
        QCOMPARE(stats.totalFeedbacks, 1200);
        QCOMPARE(joined, expected);
        QCOMPARE(joinedAgain, expected);
        QCOMPARE(trendReads(), 0);
        QR_AWAIT(otherPeriod, repository.getRatingTrend(restaurantId, DashboardPeriod::monthly));
        Q_UNUSED(otherPeriod);
        QCOMPARE(trendReads(), 1); // another period: read on its own
        QR_AWAIT(refreshed, repository.getDashboardStats(restaurantId, DashboardPeriod::allTime));
        QCOMPARE(refreshed.totalFeedbacks, 1200);
        QR_AWAIT(after, repository.getRatingTrend(restaurantId, DashboardPeriod::allTime));
        QCOMPARE(after, expected);
        QCOMPARE(trendReads(), 1);
        // Taken once: the next trend reads anew.
        QR_AWAIT(anew, repository.getRatingTrend(restaurantId, DashboardPeriod::allTime));
        QCOMPARE(anew, expected);
        QCOMPARE(trendReads(), 2);

        // A failed read fails the trends waiting for it and keeps none.
        // (a restaurant id that is no uuid: the backend refuses the read)
        auto failing = repository.getDashboardStats(restaurantId + u"x"_s, DashboardPeriod::allTime);
        auto waiting = repository.getRatingTrend(restaurantId + u"x"_s, DashboardPeriod::allTime);
        const auto failedTrend = PTestWait::settle(std::move(waiting));
        const auto failedStats = PTestWait::settle(std::move(failing));
        QVERIFY(failedStats.done && failedStats.error);
        QVERIFY(failedTrend.done && failedTrend.error);
        const int before = trendReads();
        const auto again = PTestWait::settle(repository.getRatingTrend(restaurantId + u"x"_s, DashboardPeriod::allTime));
        QVERIFY(again.done && again.error);
        QCOMPARE(trendReads(), before + 1);
    }

    void trendDaysFollowTheLocalZone()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const PUtcTimestamp late = PUtcTimestamp::parse(u"2026-12-10T23:30:00Z"_s).value();
        QJsonArray rows{row(restaurantId, 5, late), row(restaurantId, 4, late), row(restaurantId, 4, late),
                        row(restaurantId, 2, late - std::chrono::hours(30))};
        QCOMPARE(m_backend.server->insertFeedback(rows).status, 201);
        const PUtcTimestamp now = PUtcTimestamp::parse(u"2026-12-12T00:00:00Z"_s).value();

        PDashboardRepository utc(m_backend.supabase, m_backend.log.logger, [now] { return now; }, QTimeZone::utc());
        QR_AWAIT(inUtc, utc.getRatingTrend(restaurantId, DashboardPeriod::weekly));
        QCOMPARE(inUtc.size(), 2);
        QCOMPARE(inUtc.at(0), (RatingTrendPoint{u"2026-12-09"_s, 2.0, 1}));
        QCOMPARE(inUtc.at(1).day, u"2026-12-10"_s);
        QCOMPARE(inUtc.at(1).count, 3);
        QCOMPARE(inUtc.at(1).averageRating, 13.0 / 3.0);

        PDashboardRepository east(m_backend.supabase, m_backend.log.logger, [now] { return now; }, QTimeZone(3600));
        QR_AWAIT(inEast, east.getRatingTrend(restaurantId, DashboardPeriod::weekly));
        QCOMPARE(inEast.at(1).day, u"2026-12-11"_s);

        // The last 24 hours start at 2026-12-11T00:00Z: only the late ones.
        QR_AWAIT(daily, utc.getRatingTrend(restaurantId, DashboardPeriod::daily));
        QCOMPARE(daily.size(), 0);
        QCOMPARE(PDashboardRepository::trendDayKey(u"2026-12-10T23:30:00"_s, QTimeZone(3600)), u"2026-12-10"_s);
        QCOMPARE(PDashboardRepository::trendDayKey(u"2026-12-10T23:30:00-05:00"_s, QTimeZone::utc()), u"2026-12-11"_s);
    }

    void recentFeedbackIsTheFiveNewest()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        PDashboardRepository repository(m_backend.supabase, m_backend.log.logger);
        QR_AWAIT(none, repository.getRecentFeedbacks(restaurantId));
        QVERIFY(none.isEmpty());
        const PUtcTimestamp now = PUtcTimestamp::now();
        QJsonArray rows;
        for (int i = 0; i < 8; ++i)
            rows.append(row(restaurantId, 1 + i % 5, now - std::chrono::minutes(i), {{u"comment"_s, u"Row %1"_s.arg(i)}}));
        QCOMPARE(m_backend.server->insertFeedback(rows).status, 201);
        QR_AWAIT(recent, repository.getRecentFeedbacks(restaurantId));
        QCOMPARE(recent.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(recent.at(i).value(u"comment"_s).toString(), u"Row %1"_s.arg(i));
        QVERIFY(recent.first().contains(u"ai_analysis"_s));
    }

    // Newest rows too large together for one answer of five (11 MiB): read one by one from the
    // backend, the row too large even alone (over 3 MiB) left out, the others in their order.
    void recentFeedbackTooLargeTogetherIsReadOneByOne()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        PDashboardRepository repository(m_backend.supabase, m_backend.log.logger);
        const PUtcTimestamp now = PUtcTimestamp::now();
        constexpr int rowAloneTooLarge = 9 * 1024 * 1024;
        constexpr int rowThatFits = 5 * 1024 * 1024 / 2;
        for (int i = 0; i < 6; ++i) {
            QString comment = u"Row %1"_s.arg(i);
            if (i == 1)
                comment += QString(rowAloneTooLarge, u'x');
            if (i == 3)
                comment += QString(rowThatFits, u'y');
            // One by one: the backend takes a request body of at most 10 MiB.
            const QJsonArray rows{row(restaurantId, 1 + i % 5, now - std::chrono::minutes(i), {{u"comment"_s, comment}})};
            QCOMPARE(m_backend.server->insertFeedback(rows).status, 201);
        }
        QR_AWAIT(recent, repository.getRecentFeedbacks(restaurantId));
        QStringList shown;
        for (const QJsonObject &feedback : recent)
            shown.append(feedback.value(u"comment"_s).toString().left(5));
        QCOMPARE(shown, (QStringList{u"Row 0"_s, u"Row 2"_s, u"Row 3"_s, u"Row 4"_s}));
        QCOMPARE(recent.at(2).value(u"comment"_s).toString().size(), 5 + rowThatFits);
    }

private:
    // The reads of the trend's own columns the backend was asked for (first pages and the rest).
    int trendReads() const
    {
        int count = 0;
        for (const PHttpRequest &request : m_backend.transport->requests()) {
            const QUrlQuery query(request.url);
            if (request.url.path() == u"/rest/v1/feedbacks"_s && query.hasQueryItem(u"select"_s)
                && !query.queryItemValue(u"select"_s, QUrl::FullyDecoded).contains(u"tags"_s)
                && !query.hasQueryItem(u"offset"_s) && !query.hasQueryItem(u"or"_s))
                ++count;
        }
        return count;
    }

    Backend m_backend;
};

P_TEST_GUILESS_MAIN(TestDashboardRepository)
#include "test_dashboard_repository.moc"
