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
#include <QStringList>

#include <QThread>

#include <algorithm>
#include <exception>
#include <vector>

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

using TrendDays = PDashboardRepository::TrendDays;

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


void addTrendRow(TrendDays &days, const QJsonObject &row, const QTimeZone &zone)
{
    days.add(PDashboardRepository::trendDayKey(textMember(row, u"created_at"_s), zone), FeedbackModel::ratingFromJson(row), 1);
}

// Where the pages of a period read go: slice 0 is the period's first page, the slices after it its
// further rows in order. The pages of one slice come in their order, the slices side by side.
class PeriodSink
{
public:
    virtual ~PeriodSink() = default;
    // Drops what came before and expects this many slices.
    virtual void reset(int slices) = 0;
    virtual QCoro::Task<> add(int slice, QByteArray body) = 0;
    // Every page of the slice came.
    virtual QCoro::Task<> finish(int slice) = 0;
};

// Folds the pages of each slice on the thread pool (POrderedFolds) and merges the slices' sums in
// slice order, so the outcome is that of folding the period's pages one after another.
template<typename Partial>
class SlicedFolds final : public PeriodSink
{
public:
    using Fold = std::function<Partial(const QByteArray &body)>;
    using Merge = std::function<void(Partial &into, Partial later)>;

    SlicedFolds(Fold fold, Merge merge, int foldsAtOnce)
        : m_fold(std::move(fold))
        , m_merge(std::move(merge))
        , m_foldsAtOnce(foldsAtOnce)
    {
    }

    void reset(int slices) override
    {
        m_slices.clear();
        for (int slice = 0; slice < slices; ++slice)
            m_slices.push_back(std::make_unique<Slice>(m_fold, m_merge, m_foldsAtOnce));
    }
    QCoro::Task<> add(int slice, QByteArray body) override { return m_slices.at(size_t(slice))->folds.add(std::move(body)); }
    QCoro::Task<> finish(int slice) override { return m_slices.at(size_t(slice))->folds.finish(); }

    Partial result()
    {
        Partial total;
        for (const std::unique_ptr<Slice> &slice : m_slices)
            m_merge(total, std::move(slice->partial));
        return total;
    }

private:
    struct Slice
    {
        Slice(const Fold &fold, const Merge &merge, int foldsAtOnce)
            : folds(fold, [this, merge](Partial later) { merge(partial, std::move(later)); }, foldsAtOnce)
        {
        }
        Partial partial;
        POrderedFolds<QByteArray, Partial> folds;
    };

    Fold m_fold;
    Merge m_merge;
    int m_foldsAtOnce;
    std::vector<std::unique_ptr<Slice>> m_slices;
};

// Pages folded at once by each slice read side by side: half the cores shared between them, so
// the UI thread (and whatever else runs) keeps a share of the machine while a large period is read.
// One fold a slice still overlaps with the slice's next request.
int foldsPerSlice(int slicesAtOnce)
{
    const int budget = std::max(2, QThread::idealThreadCount() / 2);
    return std::max(1, budget / std::max(1, slicesAtOnce));
}

struct PageRead
{
    QByteArray body;
    qint64 rows = 0;
    Keyset first;
    Keyset last;
    std::optional<qint64> count;
};

// One page of the ordered query: the rows after `after` by keyset, or (no `after`) from row `offset`;
// at most `wanted` rows, with the period's exact count when `counted`. The page must start after
// `floor` and run forward.
QCoro::Task<PageRead> readPage(PFilterBuilder query, std::optional<Keyset> after, std::optional<Keyset> floor,
                               qint64 offset, qint64 wanted, bool counted)
{
    PFilterBuilder page = query;
    if (counted)
        page = page.exactCount();
    if (after) {
        // Keyset: the rows after the last one read, in (created_at, id) order. The time goes back
        // in full microseconds, so rows a millisecond apart are neither skipped nor repeated. The
        // plain lower bound on the time, implied by the pair, lets the database start its index
        // walk at the last row instead of at the period's start on every page.
        const QString time = quoted(after->createdAt.toIsoString());
        page = page.gte(u"created_at"_s, after->createdAt.toIsoString())
                   .anyOf(u"created_at.gt.%1,and(created_at.eq.%1,id.gt.%2)"_s.arg(time, quoted(after->id)));
    }
    // A page of a few rows (the opening, a joint, a slice's end) may be of long rows: every answer
    // may be as large as a full page's (the rows beyond those wanted are dropped below).
    page = page.order(u"created_at"_s, {.ascending = true, .nullsFirst = false})
               .order(u"id"_s, {.ascending = true, .nullsFirst = false})
               .limit(wanted)
               .keepAtMost(std::max<qint64>(wanted, PDashboardRepository::pageSize));
    if (!after && offset > 0)
        page = page.offset(offset);
    auto sending = page.sendRaw();
    PRestRawResponse response = co_await std::move(sending);
    PageRead read;
    qint64 most = wanted;
    if (counted) {
        if (!response.count)
            throw PFormatException(u"feedbacks: the answer carries no row count"_s);
        if (*response.count > PDashboardRepository::maxPeriodRows)
            throw PFormatException(u"feedbacks: the period holds %1 rows, more than the %2 one read takes"_s
                                       .arg(*response.count)
                                       .arg(PDashboardRepository::maxPeriodRows));
        read.count = std::max<qint64>(0, *response.count);
        most = std::min<qint64>(wanted, *read.count);
    }
    PDashboardRepository::PageEnd end = PDashboardRepository::pageEnd(response.body);
    if (end.rows == 0 || most <= 0)
        co_return read; // rows went meanwhile, or none were asked for
    // No more rows than asked for.
    if (end.rows > most) {
        std::optional<QByteArray> kept = PJsonBody::firstElements(response.body, most);
        if (!kept)
            throw PFormatException(u"feedbacks: the page is not a list of rows"_s);
        response.body = std::move(*kept);
        end = PDashboardRepository::pageEnd(response.body);
    }
    // Every page starts after the one before and runs forward: a backend that sends a page again,
    // or rows out of order, would have the read count rows twice or never end.
    read.first = keysetOf(pageStart(response.body));
    read.last = keysetOf(end.lastCreatedAt, end.lastId);
    if ((floor && !(*floor < read.first)) || read.last < read.first)
        throw PFormatException(u"feedbacks: a page does not follow the page before it"_s);
    read.rows = end.rows;
    read.body = std::move(response.body);
    co_return read;
}

// One slice of a period: `rows` rows, after `after` by keyset or from row `offset` (its first row
// then after `floor`), on by keyset page after page.
struct SlicePlan
{
    std::optional<Keyset> after;
    std::optional<Keyset> floor;
    qint64 offset = 0;
    qint64 rows = 0;
    bool afterThinPage = false; // the page before the slice was much shorter than asked
};

// A page much shorter than asked: it can only be the period's (or the slice's) last.
bool isThinPage(qint64 rows, qint64 wanted)
{
    return rows * PDashboardRepository::shortPageDivisor < wanted;
}

// What a slice read: its rows and its first and last keys.
struct SliceEnds
{
    qint64 rows = 0;
    int pages = 0;
    std::optional<Keyset> first;
    std::optional<Keyset> last;
    std::exception_ptr failure;
};

// The slices of one period read, shared by the reads of its slices.
struct SlicedRun
{
    std::vector<SlicePlan> plans;
    std::vector<SliceEnds> ends;
    bool stop = false; // a slice failed: the others end after their page
};

QCoro::Task<> readSlicePages(PFilterBuilder query, PeriodSink &sink, std::shared_ptr<SlicedRun> run, int slice)
{
    const SlicePlan plan = run->plans.at(size_t(slice));
    SliceEnds &ends = run->ends.at(size_t(slice));
    std::optional<Keyset> last = plan.after;
    bool afterThinPage = plan.afterThinPage;
    while (ends.rows < plan.rows && !run->stop) {
        const qint64 wanted = std::min<qint64>(PDashboardRepository::pageSize, plan.rows - ends.rows);
        const std::optional<Keyset> floor = last ? last : plan.floor;
        auto reading = readPage(query, last, floor, plan.offset, wanted, false);
        PageRead page = co_await std::move(reading);
        if (page.rows == 0)
            break; // rows went meanwhile
        // More rows after a thin page: the backend pages a row or a few at a time, and the read
        // would take as many requests as rows.
        if (afterThinPage)
            throw PFormatException(u"feedbacks: a page far shorter than asked is followed by more rows"_s);
        afterThinPage = isThinPage(page.rows, wanted);
        if (!ends.first)
            ends.first = page.first;
        auto handing = sink.add(slice + 1, std::move(page.body));
        co_await std::move(handing);
        ends.rows += page.rows;
        ++ends.pages;
        last = page.last;
        ends.last = page.last;
    }
}

// Reads one slice; a failure is kept in its ends and stops the other slices.
QCoro::Task<> readSlice(PFilterBuilder query, PeriodSink &sink, std::shared_ptr<SlicedRun> run, int slice)
{
    std::exception_ptr failure;
    try {
        auto reading = readSlicePages(query, sink, run, slice);
        co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        run->ends.at(size_t(slice)).failure = failure;
        run->stop = true;
    }
}

struct ReadOutcome
{
    qint64 rows = 0;
    qint64 total = 0;
    int pages = 0;
    int slices = 0;
    bool joined = true; // the slices joined up: each started after the one before ended
};

// Reads the period: its first rows with the count, then the rows after them in up to `slicesAtOnce`
// slices side by side, the rows split between them a page at a time. Read in slices, the opening
// asks for one row only: the slices wait for the count, which then comes without a page's rows.
QCoro::Task<ReadOutcome> readPeriod(PFilterBuilder query, PeriodSink &sink, int slicesAtOnce)
{
    constexpr qint64 pageSize = PDashboardRepository::pageSize;
    ReadOutcome outcome;
    const qint64 openingRows = slicesAtOnce > 1 ? 1 : pageSize;
    auto opening = readPage(query, std::nullopt, std::nullopt, 0, openingRows, true);
    PageRead first = co_await std::move(opening);
    outcome.total = first.count.value_or(0);
    const qint64 rest = first.rows > 0 ? outcome.total - first.rows : 0;
    const qint64 pagesLeft = (rest + pageSize - 1) / pageSize;
    const int slices = int(std::min<qint64>(pagesLeft, std::max(1, slicesAtOnce)));
    sink.reset(slices + 1);
    if (first.rows > 0) {
        auto handing = sink.add(0, std::move(first.body));
        co_await std::move(handing);
        outcome.rows = first.rows;
        outcome.pages = 1;
    }
    auto finishing = sink.finish(0);
    co_await std::move(finishing);
    if (slices == 0)
        co_return outcome;

    auto run = std::make_shared<SlicedRun>();
    qint64 start = first.rows;
    for (int slice = 0; slice < slices; ++slice) {
        const qint64 pages = pagesLeft / slices + (slice < pagesLeft % slices ? 1 : 0);
        SlicePlan plan;
        plan.rows = std::min(pages * pageSize, outcome.total - start);
        plan.offset = start;
        // The first slice goes on from the first page by keyset; the others start at their row.
        if (slice == 0) {
            plan.after = first.last;
            plan.afterThinPage = isThinPage(first.rows, openingRows);
        } else
            plan.floor = first.last;
        run->plans.push_back(plan);
        start += plan.rows;
    }
    run->ends.resize(run->plans.size());
    std::vector<QCoro::Task<>> reads;
    reads.reserve(size_t(slices));
    for (int slice = 0; slice < slices; ++slice)
        reads.push_back(readSlice(query, sink, run, slice));
    for (QCoro::Task<> &read : reads)
        co_await std::move(read);
    outcome.slices = slices;
    for (const SliceEnds &ends : run->ends) {
        if (ends.failure)
            std::rethrow_exception(ends.failure);
    }
    // The slices join up when each starts after the one before ended, and only the last ends
    // short (rows went meanwhile). Rows that came or went before a slice started move its offset:
    // the slices then overlap or leave rows out.
    std::optional<Keyset> previous = first.last;
    // The slices that started at an offset, each with the last row before it.
    std::vector<std::pair<Keyset, Keyset>> joints;
    for (size_t slice = 0; slice < run->ends.size(); ++slice) {
        const SliceEnds &ends = run->ends.at(slice);
        outcome.rows += ends.rows;
        outcome.pages += ends.pages;
        if (ends.rows < run->plans.at(slice).rows && slice + 1 < run->ends.size())
            outcome.joined = false;
        if (ends.first && previous && !(*previous < *ends.first))
            outcome.joined = false;
        if (slice > 0 && ends.first && previous)
            joints.emplace_back(*previous, *ends.first);
        if (ends.last)
            previous = ends.last;
    }
    // A row that went before a slice's offset was read moves the slice one row on, past a row no
    // slice read: each slice must start at the row that now follows the slice before it. Those rows
    // are asked for while the slices' last pages are still being folded.
    std::vector<QCoro::Task<PageRead>> nexts;
    if (outcome.joined) {
        nexts.reserve(joints.size());
        for (const auto &[before, start] : joints)
            nexts.push_back(readPage(query, before, before, 0, 1, false));
    }
    std::exception_ptr failure;
    try {
        for (int slice = 0; slice < slices; ++slice) {
            auto finishing = sink.finish(slice + 1);
            co_await std::move(finishing);
        }
    } catch (...) {
        failure = std::current_exception(); // thrown once the joints' reads have ended
    }
    for (size_t joint = 0; joint < nexts.size(); ++joint) {
        try {
            const PageRead next = co_await std::move(nexts.at(joint));
            const Keyset &start = joints.at(joint).second;
            if (next.rows == 0 || next.first < start || start < next.first)
                outcome.joined = false;
        } catch (...) {
            if (!failure)
                failure = std::current_exception(); // thrown once every read has ended
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

// Reads every row of the ordered query into `sink`; returns the number of rows read.
QCoro::Task<qint64> fetchFeedbackRows(PFilterBuilder query, PeriodSink &sink, QString operation, ParlivoLoggerPtr logger,
                                      int slicesAtOnce)
{
    auto reading = readPeriod(query, sink, slicesAtOnce);
    ReadOutcome outcome = co_await std::move(reading);
    if (!outcome.joined) {
        if (logger)
            logger->d(u"PDashboardRepository.%1: the slices did not join up (rows changed meanwhile), reading again in one piece"_s.arg(operation));
        auto again = readPeriod(query, sink, 1);
        outcome = co_await std::move(again);
    }
    if (logger)
        logger->d(u"PDashboardRepository.%1: %2 rows of %3 in %4 pages, %5 slices"_s.arg(operation)
                      .arg(outcome.rows)
                      .arg(outcome.total)
                      .arg(outcome.pages)
                      .arg(outcome.slices));
    co_return outcome.rows;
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

void PDashboardRepository::TrendDays::add(const QString &day, qint64 ratingSum, qint64 count)
{
    auto found = sums.find(day);
    if (found == sums.end()) {
        order.append(day);
        found = sums.insert(day, {0, 0});
    }
    found->first += ratingSum;
    found->second += count;
}

void PDashboardRepository::TrendDays::merge(const TrendDays &later)
{
    for (const QString &day : later.order) {
        const auto &[sum, count] = later.sums.value(day);
        add(day, sum, count);
    }
}

QList<RatingTrendPoint> PDashboardRepository::TrendDays::points() const
{
    QList<RatingTrendPoint> points;
    points.reserve(order.size());
    for (const QString &day : order) {
        const auto &[sum, count] = sums.value(day);
        points.append(RatingTrendPoint{day, double(sum) / double(count), count});
    }
    return points;
}

void PDashboardRepository::StatsPage::merge(const StatsPage &later)
{
    stats.merge(later.stats);
    trend.merge(later.trend);
}

PDashboardRepository::StatsPage PDashboardRepository::foldStatsPage(const QByteArray &body, const QTimeZone &zone)
{
    StatsPage page;
    for (const QJsonValue &value : pageRows(body)) {
        const QJsonObject row = rowObject(value);
        page.stats.add(FeedbackModel::fromJson(row));
        addTrendRow(page.trend, row, zone);
    }
    return page;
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
    if (const std::optional<PUtcTimestamp> start = FeedbackPeriodScopeX::rangeStart(period, m_clock()))
        query = query.gte(u"created_at"_s, start->toIsoString());
    return query;
}

namespace {

QString trendKey(const QString &restaurantId, DashboardPeriod period)
{
    return restaurantId + u'\n' + DashboardPeriodX::name(period);
}

} // namespace

QCoro::Task<DashboardStats> PDashboardRepository::getDashboardStats(QString restaurantId, DashboardPeriod period)
{
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getDashboardStats: restaurantId=%1 period=%2"_s.arg(
            restaurantId, DashboardPeriodX::toText(period)));
    const QString key = trendKey(restaurantId, period);
    PPromise<QList<RatingTrendPoint>> trend;
    m_trends.insert(key, trend.future());
    const QTimeZone zone = m_zone;
    SlicedFolds<StatsPage> folds([zone](const QByteArray &body) { return foldStatsPage(body, zone); },
                                 [](StatsPage &into, StatsPage later) { into.merge(later); }, foldsPerSlice(m_slicesAtOnce));
    std::exception_ptr failure;
    DashboardStats stats;
    QList<RatingTrendPoint> points;
    try {
        auto fetching = fetchFeedbackRows(periodQuery(restaurantId, period, statsColumns), folds,
                                          u"getDashboardStats"_s, m_logger, m_slicesAtOnce);
        co_await std::move(fetching);
        const StatsPage read = folds.result();
        stats = read.stats.result(period);
        points = read.trend.points();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed read keeps no trend: the next one asked is read on its own. Those waiting for this one
    // fail with it.
    if (failure) {
        if (m_trends.value(key) == trend.future())
            m_trends.remove(key);
        trend.fail(failure);
        std::rethrow_exception(failure);
    }
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getDashboardStats: done restaurantId=%1 period=%2 feedbacks=%3"_s.arg(
            restaurantId, DashboardPeriodX::toText(period), QString::number(stats.totalFeedbacks)));
    trend.complete(std::move(points));
    co_return stats;
}

QCoro::Task<QList<RatingTrendPoint>> PDashboardRepository::getRatingTrend(QString restaurantId, DashboardPeriod period)
{
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getRatingTrend: restaurantId=%1 period=%2"_s.arg(
            restaurantId, DashboardPeriodX::toText(period)));
    QList<RatingTrendPoint> points;
    const QString key = trendKey(restaurantId, period);
    const PSharedFuture<QList<RatingTrendPoint>> withStats = m_trends.value(key);
    if (withStats.isValid()) {
        // A trend kept from an ended read is taken once; a running read is joined by every trend asked.
        if (withStats.isFinished())
            m_trends.remove(key);
        points = co_await withStats;
        if (m_logger)
            m_logger->d(u"PDashboardRepository.getRatingTrend: done with the statistics restaurantId=%1 period=%2 points=%3"_s.arg(
                restaurantId, DashboardPeriodX::toText(period), QString::number(points.size())));
        co_return points;
    }
    const QTimeZone zone = m_zone;
    SlicedFolds<TrendDays> folds(
        [zone](const QByteArray &body) {
            TrendDays page;
            for (const QJsonValue &value : pageRows(body))
                addTrendRow(page, rowObject(value), zone);
            return page;
        },
        [](TrendDays &into, TrendDays later) { into.merge(later); }, foldsPerSlice(m_slicesAtOnce));
    auto fetching = fetchFeedbackRows(periodQuery(restaurantId, period, trendColumns), folds, u"getRatingTrend"_s,
                                      m_logger, m_slicesAtOnce);
    co_await std::move(fetching);
    points = folds.result().points();
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getRatingTrend: done restaurantId=%1 period=%2 points=%3"_s.arg(
            restaurantId, DashboardPeriodX::toText(period), QString::number(points.size())));
    co_return points;
}

void PDashboardRepository::setSlicesAtOnce(int slices)
{
    m_slicesAtOnce = std::max(1, slices);
}

QCoro::Task<QList<QJsonObject>> PDashboardRepository::getRecentFeedbacks(QString restaurantId)
{
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getRecentFeedbacks: restaurantId="_s + restaurantId);
    // created_at is never empty, so where its nulls go changes no row; newest first with nulls first
    // is the order the table's feed index keeps, so the backend reads five index entries instead of
    // sorting every row of the restaurant (nulls last took a large restaurant's read from a few
    // milliseconds to a quarter of a second).
    const auto newestFirst = [&](const QString &columns) {
        return m_supabase->client()
            .from(FeedbackModel::table)
            .select(columns)
            .eq(u"restaurant_id"_s, restaurantId)
            .order(u"created_at"_s, {.ascending = false, .nullsFirst = true});
    };
    const PFilterBuilder newest = newestFirst(statsColumns);
    QList<QJsonObject> result;
    bool tooLarge = false;
    try {
        auto listing = newest.limit(recentRows).list();
        const QJsonArray rows = co_await std::move(listing);
        result.reserve(rows.size());
        for (const QJsonValue &value : rows)
            result.append(rowObject(value));
    } catch (const PHttpResponseTooLargeException &) {
        tooLarge = true;
    }
    if (tooLarge) {
        // Long comments or analyses made the rows together larger than an answer of five may be.
        // The text columns cannot be cut by the backend, so the rows are asked one by one, each
        // within what an answer of one row may be: a row too long even alone is left out, and the
        // others are shown.
        if (m_logger)
            m_logger->w(u"PDashboardRepository.getRecentFeedbacks: the newest rows are too large together, reading them one by one"_s);
        const PFilterBuilder keys = newestFirst(u"id, created_at"_s).limit(recentRows);
        auto listingKeys = keys.list();
        const QJsonArray keyRows = co_await std::move(listingKeys);
        QStringList ids;
        for (const QJsonValue &key : keyRows)
            ids.append(textMember(rowObject(key), u"id"_s));
        std::vector<QCoro::Task<QJsonArray>> reads;
        reads.reserve(size_t(ids.size()));
        for (const QString &id : std::as_const(ids))
            reads.push_back(newest.eq(u"id"_s, id).limit(1).list());
        std::exception_ptr failure;
        for (QCoro::Task<QJsonArray> &read : reads) {
            try {
                const QJsonArray rows = co_await std::move(read);
                if (!rows.isEmpty()) // none: the row went meanwhile
                    result.append(rowObject(rows.first()));
            } catch (const PHttpResponseTooLargeException &) {
                // too long to show
            } catch (...) {
                if (!failure)
                    failure = std::current_exception(); // thrown once every read has ended
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    }
    if (m_logger)
        m_logger->d(u"PDashboardRepository.getRecentFeedbacks: done restaurantId=%1 rows=%2"_s.arg(restaurantId).arg(result.size()));
    co_return result;
}
