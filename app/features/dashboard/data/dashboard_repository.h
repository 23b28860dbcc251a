#pragma once

#include "app/features/dashboard/domain/dashboard_period.h"
#include "app/features/dashboard/domain/dashboard_stats.h"
#include "app/features/dashboard/domain/dashboard_stats_accumulator.h"
#include "app/features/dashboard/domain/rating_trend_point.h"
#include "app/utils/parlivo_logger.h"
#include "platform/async/shared_future.h"
#include "platform/time/utc_timestamp.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PFilterBuilder;
class PSupabaseDataSource;

// The dashboard's reads of the backend table feedbacks: every row of a period for the statistics
// (the backend aggregates nothing), the ratings of a period for the trend, and the newest rows.
// Catches nothing: backend, transport and row failures reach the caller.
//
// The rows of the statistics hold what the trend needs, so a trend is taken from them where it can: a
// trend asked while the statistics of its restaurant and period are read waits for that read, and
// the trend of the last statistics read that ended is kept for the first trend asked after it (the
// one the dashboard asks when new figures arrive). Any other trend is read on its own. So the
// dashboard reads a period once, and its trend always describes the figures beside it.
//
// A period is read whole: pages of up to 1 000 rows by keyset (created_at, id). The first request
// brings the period's exact row count (with its first row only when the period is read in slices, so
// that the count comes at once); the rows after it are then split into a few slices of known row
// counts, read side by side (at most slicesAtOnce requests in flight), each slice starting at its
// row by offset and going on by keyset until its count came. So a backend that answers fewer rows than
// asked (its max-rows) never cuts the period short, and a slow round trip is paid once per slice's
// page instead of once per period's page. A read ends whatever the backend sends: it takes no more
// rows than a page asked for nor than its slice's count still misses, fails when the count is above
// maxPeriodRows, fails when a page does not start after the page before it or runs backwards, and
// fails when a page much shorter than asked (under a tenth of its rows) is followed by more rows.
// Slices that do not join up (rows came or went inside the period while it was read) have the
// period read again in one piece. Only a page's end is read before the next page is asked for; the
// pages themselves are parsed and folded on the thread pool meanwhile, several at a time, and their
// running sums merged in the period's order, so the figures are those of one read in order.
class PDashboardRepository
{
public:
    static constexpr int pageSize = 1000;
    // The most rows one period read takes: a period whose count is larger fails at once (a read of
    // more would hold the window's memory and the backend for minutes).
    static constexpr qint64 maxPeriodRows = 1'000'000;
    // A page with fewer rows than asked is the backend's page size (its max-rows) or the period's
    // end; one with fewer than a tenth of them may only be the end. A backend that pages thinner
    // would have a read take a request a row.
    static constexpr qint64 shortPageDivisor = 10;
    // Slices of a period read side by side, each with one request in flight: as many as the
    // connections the client opens to one host (six). The page's other reads go out before the
    // slices start; a request made while they run waits at most for one page's answer.
    static constexpr int defaultSlicesAtOnce = 6;
    // The newest rows the recent list shows.
    static constexpr int recentRows = 5;
    using Clock = std::function<PUtcTimestamp()>;

    PDashboardRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger);
    // clock: "now" for the period starts; zone: the local zone of the trend's days.
    PDashboardRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger, Clock clock,
                         QTimeZone zone);
    ~PDashboardRepository();

    // How many slices of a period are read side by side; 1 reads a period page after page.
    void setSlicesAtOnce(int slices);
    int slicesAtOnce() const { return m_slicesAtOnce; }

    PDashboardRepository(const PDashboardRepository &) = delete;
    PDashboardRepository &operator=(const PDashboardRepository &) = delete;

    // The statistics of the period, carrying it.
    QCoro::Task<DashboardStats> getDashboardStats(QString restaurantId, DashboardPeriod period);
    // One point per local day with feedback, oldest first; from the statistics' rows where they are
    // being read or were just read (see above).
    QCoro::Task<QList<RatingTrendPoint>> getRatingTrend(QString restaurantId, DashboardPeriod period);
    // The five newest rows as the backend sent them. When they are too large for one answer
    // (PRestRequest::responseCapFor), they are read one by one and a row too large even alone is
    // left out.
    QCoro::Task<QList<QJsonObject>> getRecentFeedbacks(QString restaurantId);

    // Where a page of rows ends: how many rows it held and the keyset of its last row, read from the
    // page's outline without parsing the rows (PFormatException or PTypeError for a page that is not
    // a list of rows or whose last row has no created_at and id).
    struct PageEnd
    {
        qint64 rows = 0;
        QString lastCreatedAt;
        QString lastId;
    };
    static PageEnd pageEnd(const QByteArray &body);

    // The ratings of each local day of a read, days in the order they first appear.
    struct TrendDays
    {
        QList<QString> order;
        QHash<QString, std::pair<qint64, qint64>> sums; // day → (rating sum, count)

        void add(const QString &day, qint64 ratingSum, qint64 count);
        // Takes in the days of a later page.
        void merge(const TrendDays &later);
        // One point per day, in the days' order.
        QList<RatingTrendPoint> points() const;
    };
    // What one page of a statistics read adds up to: its figures and its trend's days.
    struct StatsPage
    {
        DashboardStatsAccumulator stats;
        TrendDays trend;

        // Takes in a later page.
        void merge(const StatsPage &later);
    };
    // Reads one page of statistics rows (a JSON array of row objects), the trend's days in `zone`, as
    // a period read folds each page on the thread pool. A page that is not such an array, or a row that
    // does not read, fails.
    static StatsPage foldStatsPage(const QByteArray &body, const QTimeZone &zone);

    // The day key of a row's created_at: a time with an offset (or Z) is moved into `zone`, one
    // without stays as written. PFormatException for text that is no ISO-8601 time.
    static QString trendDayKey(const QString &createdAt, const QTimeZone &zone);

private:
    PFilterBuilder periodQuery(const QString &restaurantId, DashboardPeriod period, const QString &columns) const;

    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
    Clock m_clock;
    QTimeZone m_zone;
    int m_slicesAtOnce = defaultSlicesAtOnce;
    // The trends of statistics reads, by restaurant and period: the read running now, or the last one
    // that ended and whose trend was not taken yet.
    QHash<QString, PSharedFuture<QList<RatingTrendPoint>>> m_trends;
};
