#pragma once

#include "app/features/feedback/domain/feedback_model.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// What a refresh brought: how many rows of the new first page the list did not hold before, and
// whether that is the whole of a full page (then more may lie beyond it: at least that many came).
struct FeedbackRefreshOutcome
{
    int newRows = 0;
    bool atLeast = false;
};

// The feed of the current restaurant under the current filters: every page loaded so far, in the
// order the feed function returned them. The first page loads whenever the restaurant or the filters
// change (or after refresh()); loadMore() appends the next one.
//
// A page is published only into the list it was asked for: a generation counter, raised at every
// build and every published page, tells a late page (after a filter change, a refresh or another
// page) from a current one, also while a refresh still shows the previous list.
class FeedbackNotifier : public AsyncNotifier<QList<FeedbackModel>>
{
public:
    QCoro::Task<QList<FeedbackModel>> build() override;

    // Appends the next page of 20 rows after the last one held. Does nothing while a page is on its
    // way, after the last page, or without a current restaurant. A failure reaches the caller; the
    // list stays, so the next call asks for the same page again.
    QCoro::Task<void> loadMore();

    // Loads the first page again (the list stays on screen meanwhile), the restaurant first when it
    // failed (RestaurantNotifier::retryIfFailed), and waits until it settled. Gives what came,
    // measured against the list held before; nothing when there was no list to measure against or
    // the page did not load (the state shows the failure).
    QCoro::Task<std::optional<FeedbackRefreshOutcome>> refresh();

    bool isLoadingMore() const { return m_isLoadingMore; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QString> &lastRestaurantId() const { return m_lastRestaurantId; }

private:
    std::optional<QString> currentRestaurantId() const;

    bool m_isLoadingMore = false;
    bool m_hasMore = true;
    std::optional<QString> m_lastRestaurantId;
    quint64 m_generation = 0;
    // Which loadMore owns m_isLoadingMore: a late one must not clear the flag of a newer one.
    quint64 m_loadMoreTicket = 0;
};
