#pragma once

#include "app/features/dashboard/domain/dashboard_period.h"
#include "app/features/dashboard/domain/dashboard_stats.h"
#include "app/features/dashboard/domain/rating_trend_point.h"
#include "app/utils/parlivo_logger.h"
#include "platform/time/utc_timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class DashboardStatsAccumulator;
class PFilterBuilder;
class PSupabaseDataSource;

// The dashboard's reads of the backend table feedbacks: every row of a period for the statistics
// (the backend aggregates nothing), the ratings of a period for the trend, and the newest rows.
// Keeps no state between calls and catches nothing: backend, transport and row failures reach the
// caller.
//
// A period is read whole: pages of up to 1 000 rows by keyset (created_at, id). The first page comes
// with the period's exact row count; the rows after it are then split into a few slices of known
// row counts, read side by side (at most slicesAtOnce requests in flight), each slice starting at its
// row by offset and going on by keyset until its count came. So a backend that answers fewer rows than
// asked (its max-rows) never cuts the period short, and a slow round trip is paid once per slice's
// page instead of once per period's page. A read ends whatever the backend sends: it takes no more
// rows than a page asked for nor than its slice's count still misses, fails when the count is above
// maxPeriodRows, and fails when a page does not start after the page before it or runs backwards.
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
    // Slices of a period read side by side, each with one request in flight: with the page's other
    // reads within the six connections the client opens to one host.
    static constexpr int defaultSlicesAtOnce = 5;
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

    // The statistics of the period `periodName` names (dashboardPeriodFromName), carrying that
    // name unchanged.
    QCoro::Task<DashboardStats> getDashboardStats(QString restaurantId, QString periodName);
    // One point per local day with feedback, oldest first.
    QCoro::Task<QList<RatingTrendPoint>> getRatingTrend(QString restaurantId, DashboardPeriod period);
    // The five newest rows as the backend sent them.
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
    // Reads one page of statistics rows (a JSON array of row objects) into `stats`. A page that is
    // not such an array, or a row that does not read, fails (stats then hold the rows before it).
    static void foldStatsPage(const QByteArray &body, DashboardStatsAccumulator &stats);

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
};
