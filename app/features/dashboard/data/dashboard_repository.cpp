#include "app/features/dashboard/data/dashboard_repository.h"

#include "app/data/supabase_data_source.h"
#include "app/features/dashboard/domain/dashboard_stats_accumulator.h"
#include "app/utils/json_reader.h"
#include "platform/async/ordered_folds.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/json_body.h"
#include "platform/errors/exceptions.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString statsColumns = u"id, restaurant_id, table_id, rating, comment, tags, negative_tags, ai_analysis, created_at"_s;
// The trend needs only the ratings and times; the id orders rows that share a time.
const QString trendColumns = u"id, rating, created_at"_s;

// The rows of a page: a JSON array of objects.
QJsonArray pageRows(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw PFormatException(u"feedbacks: the page is not JSON: "_s + error.errorString());
    if (!document.isArray())
        throw PFormatException(u"feedbacks: the page is not a list of rows"_s);
    return document.array();
}

QJsonObject rowObject(const QJsonValue &value)
{
    if (!value.isObject())
        throw PTypeError(u"feedbacks: expected a row object, got "_s + PJsonReader::kindName(value));
    return value.toObject();
}

// The ratings of each day, days in the order they first appear.
struct TrendDays
{
    QList<QString> order;
    QHash<QString, std::pair<qint64, qint64>> sums; // day → (rating sum, count)

    void add(const QString &day, qint64 ratingSum, qint64 count)
    {
        auto found = sums.find(day);
        if (found == sums.end()) {
            order.append(day);
            found = sums.insert(day, {0, 0});
        }
        found->first += ratingSum;
        found->second += count;
    }
    // Takes in the days of a later page.
    void merge(const TrendDays &later)
    {
        for (const QString &day : later.order) {
            const auto &[sum, count] = later.sums.value(day);
            add(day, sum, count);
        }
    }
};

QString textMember(const QJsonObject &row, const QString &name)
{
    const QJsonValue value = row.value(name);
    if (!value.isString())
        throw PTypeError(u"feedbacks.%1: expected text, got "_s.arg(name) + PJsonReader::kindName(value));
    return value.toString();
}


QString quoted(const QString &value)
{
    return PRestRequest::formatListItem(value);
}

// A row's place in the read order: (created_at, id).
struct Keyset
{
    PUtcTimestamp createdAt;
    QString id;

    bool operator<(const Keyset &other) const
    {
        return createdAt != other.createdAt ? createdAt < other.createdAt : id < other.id;
    }
};

Keyset keysetOf(const QString &createdAt, const QString &id)
{
    const std::optional<PUtcTimestamp> time = PUtcTimestamp::parse(createdAt);
    if (!time)
        throw PFormatException(u"feedbacks.created_at: invalid date format"_s, createdAt);
    return Keyset{*time, id};
}

Keyset keysetOf(const QJsonObject &row)
{
    return keysetOf(textMember(row, u"created_at"_s), textMember(row, u"id"_s));
}

// The first row of a page that holds at least one.
QJsonObject pageStart(const QByteArray &body)
{
    const std::optional<QByteArray> first = PJsonBody::firstElements(body, 1);
    if (!first)
        throw PFormatException(u"feedbacks: the page is not a list of rows"_s);
    const QJsonArray rows = pageRows(*first);
    if (rows.isEmpty())
        throw PFormatException(u"feedbacks: the page is not a list of rows"_s);
    return rowObject(rows.first());
}

} // namespace

PDashboardRepository::PDashboardRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger)
    : PDashboardRepository(std::move(supabase), std::move(logger), &PUtcTimestamp::now, QTimeZone::systemTimeZone())
{
}

PDashboardRepository::PDashboardRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger,
                                           Clock clock, QTimeZone zone)
    : m_supabase(std::move(supabase))
    , m_logger(std::move(logger))
    , m_clock(clock ? std::move(clock) : Clock(&PUtcTimestamp::now))
    , m_zone(zone.isValid() ? std::move(zone) : QTimeZone::systemTimeZone())
{
}

PDashboardRepository::~PDashboardRepository() = default;

PDashboardRepository::PageEnd PDashboardRepository::pageEnd(const QByteArray &body)
{
    const std::optional<PJsonBody::ArrayOutline> outline = PJsonBody::outlineArray(body);
    if (!outline)
        throw PFormatException(u"feedbacks: the page is not a list of rows"_s);
    PageEnd end;
    end.rows = outline->count;
    if (end.rows == 0)
        return end;
    const QJsonObject last = rowObject(pageRows("[" + outline->last.toByteArray() + "]").first());
    end.lastCreatedAt = textMember(last, u"created_at"_s);
    end.lastId = textMember(last, u"id"_s);
    return end;
}

void PDashboardRepository::foldStatsPage(const QByteArray &body, DashboardStatsAccumulator &stats)
{
    const QJsonArray rows = pageRows(body);
    for (const QJsonValue &value : rows)
        stats.add(FeedbackModel::fromJson(rowObject(value)));
}

QString PDashboardRepository::trendDayKey(const QString &createdAt, const QTimeZone &zone)
{
    const qsizetype timeStart = createdAt.indexOf(u'T') >= 0 ? createdAt.indexOf(u'T') : createdAt.indexOf(u' ');
    const QStringView time = timeStart >= 0 ? QStringView(createdAt).mid(timeStart) : QStringView();
    const bool zoned = time.endsWith(u'Z', Qt::CaseInsensitive) || time.contains(u'+') || time.contains(u'-');
    if (zoned) {
        const std::optional<PUtcTimestamp> instant = PUtcTimestamp::parse(createdAt);
        if (!instant)
            throw PFormatException(u"feedbacks.created_at: invalid date format"_s, createdAt);
        return instant->toDateTime().toTimeZone(zone).date().toString(Qt::ISODate);
    }
    const QDate date = QDate::fromString(createdAt.left(10), Qt::ISODate);
    if (!date.isValid() || !PUtcTimestamp::parse(createdAt))
        throw PFormatException(u"feedbacks.created_at: invalid date format"_s, createdAt);
    return date.toString(Qt::ISODate);
}

PFilterBuilder PDashboardRepository::periodQuery(const QString &restaurantId, DashboardPeriod period,
                                                 const QString &columns) const
{
    PFilterBuilder query = m_supabase->client().from(FeedbackModel::table).select(columns).eq(u"restaurant_id"_s, restaurantId);
    if (const std::optional<PUtcTimestamp> start = DashboardPeriodX::rangeStart(period, m_clock()))
        query = query.gte(u"created_at"_s, start->toIsoString());
    return query;
}

QCoro::Task<qint64> PDashboardRepository::fetchFeedbackRows(PFilterBuilder query, PageSink sink, QString operation)
{
    const ParlivoLoggerPtr logger = m_logger;
    std::optional<qint64> total; // the exact count, which comes with the first page
    qint64 received = 0;
    int pages = 0;
    std::optional<Keyset> last;
    while (!total || received < *total) {
        PFilterBuilder page = query;
        if (pages == 0) {
            page = page.exactCount();
        } else {
            // Keyset: the rows after the last one read, in (created_at, id) order. The time goes
            // back in full microseconds, so rows a millisecond apart are neither skipped nor repeated.
            // The plain lower bound on the time, implied by the pair, lets the database start its
            // index walk at the last row instead of at the period's start on every page.
            const QString time = quoted(last->createdAt.toIsoString());
            page = page.gte(u"created_at"_s, last->createdAt.toIsoString())
                       .anyOf(u"created_at.gt.%1,and(created_at.eq.%1,id.gt.%2)"_s.arg(time, quoted(last->id)));
        }
        page = page.order(u"created_at"_s, {.ascending = true, .nullsFirst = false})
                   .order(u"id"_s, {.ascending = true, .nullsFirst = false})
                   .limit(pageSize);
        auto sending = page.sendRaw();
        PRestRawResponse response = co_await std::move(sending);
        if (!total) {
            if (!response.count)
                throw PFormatException(u"feedbacks: the answer carries no row count"_s);
            if (*response.count > maxPeriodRows)
                throw PFormatException(u"feedbacks: the period holds %1 rows, more than the %2 one read takes"_s
                                           .arg(*response.count)
                                           .arg(maxPeriodRows));
            total = *response.count;
        }
        ++pages;
        // No more rows than asked for, nor than the count still misses.
        const qint64 wanted = std::min<qint64>(pageSize, *total - received);
        PageEnd end = pageEnd(response.body);
        if (end.rows == 0)
            break; // rows went meanwhile
        if (end.rows > wanted) {
            std::optional<QByteArray> kept = PJsonBody::firstElements(response.body, wanted);
            if (!kept)
                throw PFormatException(u"feedbacks: the page is not a list of rows"_s);
            response.body = std::move(*kept);
            end = pageEnd(response.body);
        }
        // Every page starts after the one before and runs forward: a backend that sends a page
        // again, or rows out of order, would have the read count rows twice or never end.
        const Keyset first = keysetOf(pageStart(response.body));
        const Keyset next = keysetOf(end.lastCreatedAt, end.lastId);
        if ((last && !(*last < first)) || next < first)
            throw PFormatException(u"feedbacks: a page does not follow the page before it"_s);
        auto handing = sink(std::move(response.body));
        co_await std::move(handing);
        received += end.rows;
        last = next;
    }
    if (logger)
        logger->d(u"PDashboardRepository.%1: %2 rows of %3 in %4 pages"_s.arg(operation).arg(received).arg(total.value_or(0)).arg(pages));
    co_return received;
}

QCoro::Task<DashboardStats> PDashboardRepository::getDashboardStats(QString restaurantId, QString periodName)
{
    const DashboardPeriod period = dashboardPeriodFromName(periodName);
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getDashboardStats: restaurantId=%1 period=%2"_s.arg(
            restaurantId, DashboardPeriodX::toText(period)));
    DashboardStatsAccumulator accumulator;
    POrderedFolds<QByteArray, DashboardStatsAccumulator> folds(
        [](const QByteArray &body) {
            DashboardStatsAccumulator page;
            foldStatsPage(body, page);
            return page;
        },
        [&accumulator](DashboardStatsAccumulator page) { accumulator.merge(page); });
    auto fetching = fetchFeedbackRows(periodQuery(restaurantId, period, statsColumns),
                                      [&folds](QByteArray body) { return folds.add(std::move(body)); },
                                      u"getDashboardStats"_s);
    co_await std::move(fetching);
    auto folding = folds.finish();
    co_await std::move(folding);
    DashboardStats stats = accumulator.result(periodName);
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getDashboardStats: done restaurantId=%1 period=%2 feedbacks=%3"_s.arg(
            restaurantId, DashboardPeriodX::toText(period), QString::number(stats.totalFeedbacks)));
    co_return stats;
}

QCoro::Task<QList<RatingTrendPoint>> PDashboardRepository::getRatingTrend(QString restaurantId, DashboardPeriod period)
{
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getRatingTrend: restaurantId=%1 period=%2"_s.arg(
            restaurantId, DashboardPeriodX::toText(period)));
    TrendDays days;
    const QTimeZone zone = m_zone;
    POrderedFolds<QByteArray, TrendDays> folds(
        [zone](const QByteArray &body) {
            TrendDays page;
            for (const QJsonValue &value : pageRows(body)) {
                const QJsonObject row = rowObject(value);
                page.add(trendDayKey(textMember(row, u"created_at"_s), zone), FeedbackModel::ratingFromJson(row), 1);
            }
            return page;
        },
        [&days](TrendDays page) { days.merge(page); });
    auto fetching = fetchFeedbackRows(periodQuery(restaurantId, period, trendColumns),
                                      [&folds](QByteArray body) { return folds.add(std::move(body)); },
                                      u"getRatingTrend"_s);
    co_await std::move(fetching);
    auto folding = folds.finish();
    co_await std::move(folding);
    QList<RatingTrendPoint> points;
    points.reserve(days.order.size());
    for (const QString &day : std::as_const(days.order)) {
        const auto &[sum, count] = days.sums.value(day);
        points.append(RatingTrendPoint{day, double(sum) / double(count), count});
    }
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getRatingTrend: done restaurantId=%1 period=%2 points=%3"_s.arg(
            restaurantId, DashboardPeriodX::toText(period), QString::number(points.size())));
    co_return points;
}

QCoro::Task<QList<QJsonObject>> PDashboardRepository::getRecentFeedbacks(QString restaurantId)
{
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getRecentFeedbacks: restaurantId="_s + restaurantId);
    const PFilterBuilder query = m_supabase->client()
                                     .from(FeedbackModel::table)
                                     .select(statsColumns)
                                     .eq(u"restaurant_id"_s, restaurantId)
                                     .order(u"created_at"_s, {.ascending = false, .nullsFirst = false})
                                     .limit(5);
    auto listing = query.list();
    const QJsonArray rows = co_await std::move(listing);
    QList<QJsonObject> result;
    result.reserve(rows.size());
    for (const QJsonValue &value : rows)
        result.append(rowObject(value));
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getRecentFeedbacks: done restaurantId=%1 rows=%2"_s.arg(restaurantId).arg(result.size()));
    co_return result;
}
