#pragma once

#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/feedback/domain/feedback_model.h"
#include "app/ui/widgets/screen.h"
#include "platform/router/route_page.h"

#include <QSet>

#include <QCoro/QCoroTask>

class PBrandedAppBar;
class PFeedbackDetailPane;
class PFeedbackFeedHeader;
class PFeedbackFeedView;
class PFeedbackListModel;
class PNavigation;
class QToolButton;

// The guest feedback feed ("/feedback", and "/feedback/:id" on wide windows with that feedback
// selected). The link's filters (or selection) arrive with the constructor and, while the page
// stays on screen, with every later link to it; link filters are applied after the current event.
//
// Below 960 px (window width) the branded app bar with a refresh action, then the list, whose
// cards open the feedback's own page. From 960 px the list column (360 px) beside the detail pane
// of the selected feedback (the link's, else the first). The list is one painted view with the
// header over its top, beside it rather than in it (PFeedbackFeedView): its widget count does not
// grow with the rows. It pages while
// more rows exist and its end is within 240 px of the viewport's bottom, also on a window taller
// than the loaded rows; after a failed page it waits until the owner scrolls again. A hidden page
// (another page pushed above it) does no list work.
//
// Object names: "feedbackFeedPage", "feedbackAppBarRefresh", status widgets
// "feedbackFeedLoading" (spinner "feedback-feed-spinner" after 300 ms), "feedbackFeedError",
// "feedbackFeedEmpty".
class FeedbackFeedPage : public PScreen, public PRoutePage
{
    Q_OBJECT

public:
    FeedbackFeedPage(ProviderContainer &container, PNavigation &navigation, FeedbackFeedLink link = {},
                     QWidget *parent = nullptr);

    const FeedbackFeedLink &link() const { return m_link; }
    void setRouteState(const PRouteState &state) override;
    void render() override;

    PFeedbackFeedView *listView() const { return m_view; }
    PFeedbackListModel *listModel() const { return m_model; }
    PFeedbackDetailPane *detailPane() const { return m_pane; }
    bool filtersExpanded() const { return m_filtersExpanded; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class StatusKind { none, loading, error, empty };

    void scheduleLinkFilters(const FeedbackFeedLink &previous, bool first);
    void setStatus(StatusKind kind, const std::exception_ptr &error);
    void openCard(int row);
    void onWantsMore(bool byScrolling);
    QCoro::Task<void> loadMore();
    // Before a filter the owner picked is set: one that changes the filters loads the feed anew,
    // and asks again (POwnerAction); the chosen one again sends nothing.
    void ownerPicksFilters(const FeedbackFiltersState::Changes &changes);
    void triggerRefresh();
    QCoro::Task<void> refreshFeedback();
    QCoro::Task<void> saveCurrentFilter();
    void applySavedFilter(const FeedbackFilterPreset &preset);
    QCoro::Task<void> deleteSavedFilter(FeedbackFilterPreset preset);
    void validateSelectedTableFilter();
    // The feedback shown in the pane was deleted there: the list drops it at once, the card in its
    // place (the next, else the one before) is shown in the pane and takes the keyboard, else
    // where reading the page starts does.
    void placeAfterDelete(const QString &id);
    // A feedback deleted while this page is out of sight (on the feedback's own page over the
    // narrow list) leaves the list at once: the page shows again with the card in its place
    // current, or without cards, and the keyboard comes back to neither the deleted card nor an
    // emptied list.
    void dropDeletedOutOfSight();
    // The feed's rows without those deleted here that it still lists until it reloads.
    QList<FeedbackModel> withoutDeleted(const QList<FeedbackModel> &rows);
    QList<FeedbackFilterPreset> currentSavedFilters();

    PNavigation &m_navigation;
    FeedbackFeedLink m_link;
    bool m_filtersExpanded = false;
    bool m_wide = false;
    bool m_loadingMore = false;
    bool m_pagingFailed = false;
    StatusKind m_statusKind = StatusKind::none;
    QString m_statusKey;
    PBrandedAppBar *m_appBar = nullptr;
    QToolButton *m_appBarRefresh = nullptr;
    QWidget *m_row = nullptr;
    // The header and the list, the header beside the list (not in it).
    QWidget *m_column = nullptr;
    PFeedbackFeedView *m_view = nullptr;
    PFeedbackListModel *m_model = nullptr;
    PFeedbackFeedHeader *m_header = nullptr;
    PFeedbackDetailPane *m_pane = nullptr;
    QWidget *m_paneSpacer = nullptr;
    // Deleted from the pane, still listed by the feed until it reloads.
    QSet<QString> m_deletedIds;
    // Shown in the pane while the link names no feedback: the one in a deleted feedback's place.
    std::optional<QString> m_placeAfterDelete;
};
