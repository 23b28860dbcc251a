/*
 * Loads the feed in pages from the feedback repository. build() fetches the first page for the
 * current restaurant and filters, loadMore() appends later pages, and refresh() rebuilds and
 * counts the rows the previous list lacked. A build drops any older append through m_generation,
 * which goes up when a build starts, when its page is published and when a page is appended; a
 * loadMore whose captured value no longer matches drops its page. m_loadMoreTicket decides which
 * loadMore may clear m_isLoadingMore. m_lastRestaurantId lets build notice a switch of restaurant.
 */
#include "app/features/feedback/domain/feedback_notifier.h"

#include "app/features/feedback/data/feedback_repository.h"
#include "app/features/feedback/data/feedback_repository_providers.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/restaurant/domain/restaurant_notifier.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// The feed function's arguments for these filters at `now`.
FeedbackFeedRequest requestFor(const QString &restaurantId, const FeedbackFiltersState &filters, PUtcTimestamp now)
{
    // Only the filter-derived fields are set here. offset and cursor keep their defaults for a
    // first page, and only loadMore fills them in.
    FeedbackFeedRequest request;
    request.restaurantId = restaurantId;
    request.filterCategory = FeedbackFilterX::category(filters.category);
    request.polarityScope = filters.polarity;
    request.rating = FeedbackRatingScopeX::rating(filters.rating);
    request.since = FeedbackPeriodScopeX::rangeStart(filters.period, now);
    request.tableId = filters.tableId;
    return request;
}

// Log text for the range start: a period without a start is written as "null".
QString timeText(const std::optional<PUtcTimestamp> &time)
{
    return time ? time->toIsoString() : u"null"_s;
}

} // namespace

QCoro::Task<QList<FeedbackModel>> FeedbackNotifier::build()
{
    // A new first page resets paging: nothing is being appended and more may follow. Raising the
    // generation here makes every loadMore begun before this build fail its staleness check.
    m_isLoadingMore = false;
    m_hasMore = true;
    ++m_generation;
    const Ref ref = this->ref();

    // watchFuture rebuilds the feed whenever the restaurant changes. The await suspends, so a
    // newer build may have replaced this one by the time it resumes.
    const std::optional<RestaurantModel> restaurant = co_await ref.watchFuture(restaurantNotifierProvider);
    if (!ref.mounted())
        co_return QList<FeedbackModel>(); // a newer build publishes instead
    // Forgetting the last id means the next restaurant to appear is not treated as a switch.
    if (!restaurant) {
        m_lastRestaurantId.reset();
        co_return QList<FeedbackModel>();
    }
    const QString restaurantId = restaurant->id();
    // True only when an earlier build saw a different restaurant; the first restaurant, or one
    // following none, is no change.
    const bool restaurantChanged = m_lastRestaurantId && *m_lastRestaurantId != restaurantId;
    m_lastRestaurantId = restaurantId;

    // The filters are watched so any filter change rebuilds. The clock is only read, so time
    // passing alone never rebuilds.
    const FeedbackFiltersState filters = ref.watch(feedbackFiltersNotifierProvider);
    FeedbackFeedRequest request = requestFor(restaurantId, filters, ref.read(clockProvider)());
    // The table filter belongs to the previous restaurant until the filters notifier clears it.
    if (restaurantChanged)
        request.tableId.reset();
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    logger->d(u"FeedbackNotifier.build: filters=%1 since=%2"_s.arg(filters.toText(), timeText(request.since)));

    const std::shared_ptr<PFeedbackRepository> repository = ref.read(feedbackRepositoryProvider);
    // No try here: a failed fetch propagates out of build and the provider's state shows the
    // error.
    QCoro::Task<QList<FeedbackModel>> loading = repository->getFeedbacks(request);
    const QList<FeedbackModel> page = co_await std::move(loading);
    logger->d(u"FeedbackNotifier.build: %1 items"_s.arg(page.size()));
    // A second raise catches a loadMore started while this fetch was pending, because it captured
    // the value from the first raise.
    if (ref.mounted())
        ++m_generation; // this page replaces the list: a loadMore begun before it is late
    co_return page;
}

QCoro::Task<void> FeedbackNotifier::loadMore()
{
    // One append at a time, none after the last page, and none without a restaurant.
    if (m_isLoadingMore || !m_hasMore)
        co_return;
    const std::optional<QString> restaurantId = currentRestaurantId();
    if (!restaurantId)
        co_return;

    // The notifier may be disposed during the await; the token is checked before any member is
    // touched again.
    const PAliveToken alive = aliveToken();
    const Ref ref = this->ref();
    m_isLoadingMore = true;
    // Each call takes a new ticket. Only the call holding the latest ticket may clear the loading
    // flag.
    const quint64 ticket = ++m_loadMoreTicket;
    const quint64 generation = m_generation;
    const FeedbackFiltersState snapshot = ref.read(feedbackFiltersNotifierProvider);
    // The list held now, or an empty one when the state holds no data, for example after a failed
    // first page.
    QList<FeedbackModel> current = state().value().value_or(QList<FeedbackModel>());
    FeedbackFeedRequest request = requestFor(*restaurantId, snapshot, ref.read(clockProvider)());
    // Both offset and keyset cursor point past the held rows. With 40 rows held, offset is 40 and
    // the cursor follows the 40th row.
    request.offset = current.size();
    if (!current.isEmpty())
        request.cursor = FeedbackPageCursor::after(current.last());

    const std::shared_ptr<PFeedbackRepository> repository = ref.read(feedbackRepositoryProvider);
    // The failure is caught and held so the loading flag is cleared before it is rethrown to the
    // caller.
    std::exception_ptr failure;
    QList<FeedbackModel> page;
    try {
        QCoro::Task<QList<FeedbackModel>> loading = repository->getFeedbacks(request);
        page = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (ticket == m_loadMoreTicket)
        m_isLoadingMore = false;
    if (failure)
        std::rethrow_exception(failure);

    // A page is dropped if a build or another append changed the generation, if the filters or the
    // restaurant differ from the snapshot, or if the notifier is unmounted.
    const bool stale = !mounted() || m_generation != generation
        || this->ref().read(feedbackFiltersNotifierProvider) != snapshot || currentRestaurantId() != restaurantId;
    if (stale) {
        this->ref().read(loggerProvider)->d(u"FeedbackNotifier.loadMore: late page dropped"_s);
        co_return;
    }
    // An empty page marks the end, and nothing is published.
    if (page.isEmpty()) {
        m_hasMore = false;
        co_return;
    }
    // A short page is still appended but ends paging. With a page size of 20, a page of 7 rows
    // sets hasMore to false.
    if (page.size() < PFeedbackRepository::pageSize)
        m_hasMore = false;
    current.append(page);
    // Publishing raises the generation, so any other load holding the old value drops its page.
    ++m_generation;
    setState(AsyncValue<QList<FeedbackModel>>::data(std::move(current)));
}

QCoro::Task<std::optional<FeedbackRefreshOutcome>> FeedbackNotifier::refresh()
{
    // The hold keeps the notifier alive through both awaits, even if nothing watches it meanwhile.
    const auto hold = keepAlive();
    const Ref ref = this->ref();
    ref.read(loggerProvider)->d(u"FeedbackNotifier.refresh"_s);
    // The ids held before the rebuild. They are left empty when the state holds an error or no
    // data, so no outcome can be measured.
    std::optional<QSet<QString>> listed;
    if (state().hasValue() && !state().hasError()) {
        listed.emplace();
        for (const FeedbackModel &row : *state().value())
            listed->insert(row.id());
    }
    // The feed waits for the restaurant: one that failed is loaded again first.
    ref.notifier(restaurantNotifierProvider).retryIfFailed();
    ref.invalidateSelf();
    QList<FeedbackModel> rows;
    try {
        // Reading the provider's future starts the rebuild and waits for its outcome.
        QCoro::Task<QList<FeedbackModel>> settling = ref.readFuture(feedbackNotifierProvider);
        rows = co_await std::move(settling);
    } catch (...) {
        // A failed first page is the state's to show.
        co_return std::nullopt;
    }
    // With no earlier list there is nothing to compare against.
    if (!listed || !mounted())
        co_return std::nullopt;
    FeedbackRefreshOutcome outcome;
    for (const FeedbackModel &row : std::as_const(rows)) {
        if (!listed->contains(row.id()))
            ++outcome.newRows;
    }
    // A whole first page of new rows: more may lie beyond it.
    outcome.atLeast = outcome.newRows > 0 && outcome.newRows == rows.size() && rows.size() >= PFeedbackRepository::pageSize;
    co_return outcome;
}

// The restaurant is read, not watched, so calling this never subscribes the notifier. It gives
// none while the restaurant state holds no value or holds no restaurant.
std::optional<QString> FeedbackNotifier::currentRestaurantId() const
{
    const AsyncValue<std::optional<RestaurantModel>> current = ref().read(restaurantNotifierProvider);
    if (!current.hasValue() || !*current.value())
        return std::nullopt;
    return (*current.value())->id();
}
