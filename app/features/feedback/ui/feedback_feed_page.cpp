/*
 * Runs the guest feedback feed screen: a column holding the filter header and a painted card list,
 * and on wide windows a detail pane beside it. render reads the feed, filters, saved presets,
 * restaurant and tables through the watcher, narrows the presets to the current restaurant, and
 * from them sets the header, the model's rows, one status widget and the selected feedback. Header
 * actions and route changes write the filters notifier, whose state render watches; filters from a
 * link are deferred to the next event-loop turn. Paging, refresh and saving or deleting a preset
 * run as coroutines awaited through the screen's action helpers. Feedback deleted from the pane or
 * out of sight is hidden locally through m_deletedIds until the feed reloads without it, and
 * m_placeAfterDelete names the neighbour that takes its place.
 */
#include "app/features/feedback/ui/feedback_feed_page.h"

#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/feedback_detail_pane.h"
#include "app/features/feedback/ui/feedback_feed_header.h"
#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/feedback/ui/feedback_filter_name_dialog.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/feedback/ui/feedback_texts.h"
#include "app/features/feedback/ui/feedback_widgets.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/outside_text.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/error_state.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/window_width.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/router/route_state.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/reading_order.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed width of the list column on wide windows; the narrow branch of render lifts it again.
constexpr int listColumnWidth = 360;

// The saved filters that belong to the restaurant, in their order.
QList<FeedbackFilterPreset> restaurantPresets(const QList<FeedbackFilterPreset> &presets, const QString &restaurantId)
{
    // Order is kept and duplicates stay; an empty input or no match gives an empty list.
    QList<FeedbackFilterPreset> mine;
    for (const FeedbackFilterPreset &preset : presets) {
        if (preset.restaurantId() == restaurantId)
            mine.append(preset);
    }
    return mine;
}

// The list's column: the header and the list over each other, the header first and beside the
// list, not in it (the list places it as its cards scroll). So the header reads before the list,
// for the keyboard and for assistive technology, and neither takes its controls for the list's
// items.
class FeedColumn : public QWidget
{
public:
    using QWidget::QWidget;
    // The column takes the list's room.
    void setList(QWidget *list)
    {
        // The column does not own the list here; the list is created as the column's child by the
        // page.
        m_list = list;
        // Copying the list's size policy makes the row layout stretch or shrink the column exactly
        // as it would the list.
        setSizePolicy(list->sizePolicy());
    }
    // The hints forward to the list, so the column asks for the list's room; before setList the
    // plain widget's hints apply.
    QSize sizeHint() const override { return m_list ? m_list->sizeHint() : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return m_list ? m_list->minimumSizeHint() : QWidget::minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The list always covers the whole column; the header, also a child of the column, is
        // placed by the list itself and is not touched here.
        if (m_list)
            m_list->setGeometry(rect());
    }

private:
    // Null until setList, in which case hints and resizing fall back to plain QWidget behaviour.
    QWidget *m_list = nullptr;
};

} // namespace

FeedbackFeedPage::FeedbackFeedPage(ProviderContainer &container, PNavigation &navigation, FeedbackFeedLink link,
                                   QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_link(std::move(link))
{
    setObjectName(u"feedbackFeedPage"_s);

    // The app bar's own refresh button, shown only when the app bar is (narrow windows).
    m_appBarRefresh = new QToolButton(this);
    m_appBarRefresh->setObjectName(u"feedbackAppBarRefresh"_s);
    m_appBarRefresh->setAutoRaise(true);
    m_appBarRefresh->setCursor(Qt::PointingHandCursor);
    m_appBarRefresh->setIconSize(QSize(22, 22));
    connect(m_appBarRefresh, &QToolButton::clicked, this, [this] { triggerRefresh(); });
    PBrandedAppBarOptions options;
    options.actions = {m_appBarRefresh};
    // Title left empty here; render sets it, so it follows the current language.
    m_appBar = new PBrandedAppBar(container, QString(), options, this);

    m_model = new PFeedbackListModel(this);
    PFeedbackFeedHeader::Actions actions;
    actions.refresh = [this] { triggerRefresh(); };
    // Only page state changes here, so render is called by hand to show or hide the filters.
    actions.toggle = [this] {
        m_filtersExpanded = !m_filtersExpanded;
        render();
    };
    actions.period = [this](FeedbackPeriodScope period) {
        // ownerPicksFilters must run before the setter: it compares the changes with the current
        // state, and once the notifier holds the new value the two would match and no owner action
        // would start.
        ownerPicksFilters({.period = period});
        this->container().notifier(feedbackFiltersNotifierProvider).setPeriod(period);
    };
    actions.rating = [this](FeedbackRatingScope rating) {
        ownerPicksFilters({.rating = rating});
        this->container().notifier(feedbackFiltersNotifierProvider).setRating(rating);
    };
    actions.table = [this](const std::optional<QString> &id) {
        // No id means the table filter is removed, which the changes carry as clearTableId rather
        // than as an empty tableId.
        ownerPicksFilters({.tableId = id, .clearTableId = !id});
        this->container().notifier(feedbackFiltersNotifierProvider).setTableId(id);
    };
    actions.category = [this](FeedbackFilter category) {
        ownerPicksFilters({.category = category});
        this->container().notifier(feedbackFiltersNotifierProvider).setCategory(category);
    };
    actions.polarity = [this](FeedbackPolarityScope polarity) {
        ownerPicksFilters({.polarity = polarity});
        this->container().notifier(feedbackFiltersNotifierProvider).setPolarity(polarity);
    };
    // Save and delete ask through dialogs, so they run as detached coroutines and the header
    // callback returns at once.
    actions.save = [this] { PAsync::fireAndForget(saveCurrentFilter()); };
    actions.apply = [this](const FeedbackFilterPreset &preset) { applySavedFilter(preset); };
    actions.remove = [this](const FeedbackFilterPreset &preset) { PAsync::fireAndForget(deleteSavedFilter(preset)); };
    // The header and the list side by side in their column, the header first.
    auto *column = new FeedColumn;
    m_column = column;
    // The header is a child of the column, not of the list; setHeader only lets the list place it
    // while its cards scroll.
    m_header = new PFeedbackFeedHeader(std::move(actions), column);
    m_view = new PFeedbackFeedView(column);
    column->setList(m_view);
    m_view->setHeader(m_header);
    m_view->setModel(m_model);
    // The clock provider is read on each call, so the view always gets the current time function.
    m_view->setClock([&container] { return container.read(clockProvider)(); });
    connect(m_view, &PFeedbackFeedView::cardClicked, this, &FeedbackFeedPage::openCard);
    connect(m_view, &PFeedbackFeedView::wantsMore, this, &FeedbackFeedPage::onWantsMore);

    // No parent yet: the row layout reparents the pane, like the spacer.
    m_pane = new PFeedbackDetailPane(container, navigation);
    connect(m_pane, &PFeedbackDetailPane::feedbackDeleted, this, &FeedbackFeedPage::placeAfterDelete);
    // Takes the pane's stretch on wide windows when there is nothing listed, so the column stays
    // at its fixed width on the left instead of being spread over the row.
    m_paneSpacer = new QWidget;

    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // All three share stretch 1; at most one of pane and spacer is visible at a time.
    row->addWidget(m_column, 1);
    row->addWidget(m_pane, 1);
    row->addWidget(m_paneSpacer, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addWidget(new PContentConstraint(m_row, PContentConstraint::pageMaxWidth), 1);

    // Every new table list checks the table filter, and so does the list there is now: a table
    // deleted while this page was gone must not leave a filter that matches nothing.
    watcher().listen(qrCodeNotifierProvider, [this](const AsyncValue<QList<TableModel>> &) { validateSelectedTableFilter(); },
                     true);
    watcher().listen(feedbackRevisionProvider, [this](const quint64 &) { dropDeletedOutOfSight(); });
    followTheme();
    // An empty previous link with first set makes every filter the constructor's link carries
    // count as changed.
    scheduleLinkFilters(FeedbackFeedLink(), true);
    render();
}

void FeedbackFeedPage::setRouteState(const PRouteState &state)
{
    // Kept to compare selection and filters against the new link.
    const FeedbackFeedLink previous = m_link;
    // "/feedback/:id" selects its feedback and carries no filters; "/feedback" takes its query.
    if (const std::optional<QString> id = state.pathParameter(u"id"_s)) {
        m_link = FeedbackFeedLink();
        m_link.selectedFeedbackId = id;
    } else {
        m_link = FeedbackFeedLink::fromQuery([&state](const QString &name) { return state.queryParameter(name); });
    }
    // A link that names a feedback wins over the remembered neighbour of a deleted one.
    if (m_link.selectedFeedbackId)
        m_placeAfterDelete.reset();
    // A link with an id carries no filters, so from "/feedback?…" to "/feedback/abc" this returns
    // early and the filters the owner set stay.
    scheduleLinkFilters(previous, false);
    // Filter changes are not rendered here; they reach the filters notifier on the next turn,
    // which render watches.
    if (m_link.selectedFeedbackId != previous.selectedFeedbackId)
        render();
}

void FeedbackFeedPage::scheduleLinkFilters(const FeedbackFeedLink &previous, bool first)
{
    const bool changed = first || m_link.category != previous.category || m_link.polarity != previous.polarity
                         || m_link.period != previous.period;
    // A link without category, polarity or period never resets filters the owner already chose.
    if (!changed || (!m_link.category && !m_link.polarity && !m_link.period))
        return;
    // Copied into locals so the deferred call uses this link's values even if m_link changes
    // before it runs.
    const std::optional<FeedbackCategory> category = m_link.category;
    const std::optional<FeedbackPolarityFilter> polarity = m_link.polarity;
    const std::optional<FeedbackPeriodFilter> period = m_link.period;
    // With the page as context the deferred call is dropped if the page is destroyed first; only
    // the filters the link carries are set, the others keep their value.
    QTimer::singleShot(0, this, [this, category, polarity, period] {
        FeedbackFiltersNotifier &filters = container().notifier(feedbackFiltersNotifierProvider);
        if (category)
            filters.setCategory(FeedbackFilterX::fromCategory(*category));
        if (polarity)
            filters.setPolarity(feedbackPolarityScope(*polarity));
        if (period)
            filters.setPeriod(*period);
    });
}

QList<FeedbackFilterPreset> FeedbackFeedPage::currentSavedFilters()
{
    // read rather than watch: this lookup does not subscribe the page to these providers.
    const AsyncValue<QList<FeedbackFilterPreset>> saved = watcher().read(feedbackFilterPresetsNotifierProvider);
    const AsyncValue<std::optional<RestaurantModel>> restaurant = watcher().read(restaurantNotifierProvider);
    // Presets not loaded, restaurant not loaded or no restaurant at all: an empty list, so the
    // proposed name starts from nothing saved.
    if (!saved.hasValue() || !restaurant.hasValue() || !restaurant.value()->has_value())
        return {};
    return restaurantPresets(*saved.value(), (*restaurant.value())->id());
}

void FeedbackFeedPage::render()
{
    // Every render starts a new watch round before the providers below are watched.
    watcher().beginRender();
    // Cached so resize and show events render again only when the width class flips.
    m_wide = PWindowWidth::isWide(this);
    const AsyncValue<QList<FeedbackModel>> feed = watcher().watch(feedbackNotifierProvider);
    const FeedbackFiltersState filters = watcher().watch(feedbackFiltersNotifierProvider);
    const AsyncValue<QList<FeedbackFilterPreset>> savedValue = watcher().watch(feedbackFilterPresetsNotifierProvider);
    const AsyncValue<std::optional<RestaurantModel>> restaurant = watcher().watch(restaurantNotifierProvider);
    const AsyncValue<QList<TableModel>> tablesValue = watcher().watch(qrCodeNotifierProvider);
    // Tables still loading or failed without a value count as none for the header and the model.
    const QList<TableModel> tables = tablesValue.hasValue() ? *tablesValue.value() : QList<TableModel>();

    // The saved filters of the current restaurant; loading and failure pass through.
    AsyncValue<QList<FeedbackFilterPreset>> saved = savedValue;
    // A value with a settled error passes through unchanged, as do loading and failure without a
    // value; any other value, including one being reloaded, becomes plain data of this
    // restaurant's presets.
    if (savedValue.hasValue() && !(savedValue.hasError() && !savedValue.isLoading())) {
        std::optional<QString> restaurantId;
        // A failed or empty restaurant gives no id, and then the header gets an empty preset list,
        // not another restaurant's.
        if (restaurant.hasValue() && !restaurant.hasError() && restaurant.value()->has_value())
            restaurantId = (*restaurant.value())->id();
        saved = AsyncValue<QList<FeedbackFilterPreset>>::data(
            restaurantId ? restaurantPresets(*savedValue.value(), *restaurantId) : QList<FeedbackFilterPreset>());
    }

    m_appBar->setVisible(!m_wide);
    m_appBar->setTitle(PFeedbackStrings::tr(PFeedbackStrings::feedbackFeedTitle, this));
    // Qt tells every call as a new name: only a new one.
    if (const QString name = PFeedbackStrings::tr(PFeedbackStrings::feedbackFeedTitle, this); m_view->accessibleName() != name)
        m_view->setAccessibleName(name);
    // Rebuilt on each render with the theme's text colour and the current pixel ratio, so a theme
    // or screen change shows on the next render.
    m_appBarRefresh->setIcon(PAppIcons::icon(PAppIcons::Kind::Refresh, 22, PColors::textPrimary(this), devicePixelRatioF()));
    PAccessibleName::setToolTip(m_appBarRefresh, PGeneralStrings::tr(PGeneralStrings::refresh, this));

    PFeedbackFeedHeader::Inputs inputs;
    inputs.wide = m_wide;
    inputs.filters = filters;
    inputs.expanded = m_filtersExpanded;
    inputs.savedFilters = saved;
    inputs.tables = tables;
    m_header->render(inputs);

    // The model gets the tables before the rows.
    m_model->setTables(tables);
    bool listed = false;
    // A settled failure shows the error panel and leaves the model's rows as they were; a failure
    // while reloading with a value still lists the rows.
    if (feed.hasError() && !feed.isLoading()) {
        setStatus(StatusKind::error, feed.error());
    } else if (feed.hasValue()) {
        // The rows first: the cards that come out from under a status are the new ones.
        const QList<FeedbackModel> rows = withoutDeleted(*feed.value());
        m_model->setFeedbacks(rows);
        if (rows.isEmpty()) {
            setStatus(StatusKind::empty, {});
        } else {
            setStatus(StatusKind::none, {});
            listed = true;
        }
    } else {
        setStatus(StatusKind::loading, {});
    }

    // The list held the keyboard and takes it no longer (its last card went): where reading the
    // page starts takes it, as after the last card deleted from the pane.
    if (isVisible() && window()->focusWidget() == m_view && !PReadingOrder::isStop(m_view))
        PReadingOrder::landFocus(this);

    std::optional<QString> selected = m_link.selectedFeedbackId;
    // An empty id counts as no selection. Without a link id the remembered neighbour is used while
    // it is still a row, else the first row; e.g. rows [a, b] and no neighbour selects a.
    if ((!selected || selected->isEmpty()) && listed) {
        const bool placeListed = m_placeAfterDelete && m_model->rowOf(*m_placeAfterDelete) >= 0;
        selected = placeListed ? *m_placeAfterDelete : m_model->feedbackAt(0).id();
    }
    // Narrow windows mark no card as selected: a card opens its own page there.
    m_view->setSelectedId(m_wide ? selected : std::nullopt);

    if (m_wide) {
        m_column->setFixedWidth(listColumnWidth);
        m_row->layout()->setSpacing(16);
        // Pane only beside listed rows; with no rows the spacer holds its place.
        m_pane->setVisible(listed);
        m_paneSpacer->setVisible(!listed);
        if (listed)
            m_pane->setSelectedId(selected);
    } else {
        // Undoes setFixedWidth from the wide branch, so the column may take the whole row again.
        m_column->setMinimumWidth(0);
        m_column->setMaximumWidth(QWIDGETSIZE_MAX);
        m_row->layout()->setSpacing(0);
        m_pane->setVisible(false);
        m_paneSpacer->setVisible(false);
    }
}

void FeedbackFeedPage::setStatus(StatusKind kind, const std::exception_ptr &error)
{
    // The look's key and the kind, plus the message for errors, identify a status; e.g. two
    // failures with the same message give the same key and the second panel is not rebuilt, a new
    // message rebuilds it.
    QString key = PScreenLook::key(this) + u'/' + QString::number(int(kind));
    if (kind == StatusKind::error)
        key += PAppError::readMessage(error, PGeneralStrings::tr(PGeneralStrings::tryAgainInMoment, this));
    // A spinner that is already waiting keeps its timer.
    if (kind == m_statusKind && (key == m_statusKey || kind == StatusKind::loading))
        return;
    m_statusKind = kind;
    m_statusKey = key;
    // Stays null for none, which takes any status away from the view.
    QWidget *status = nullptr;
    switch (kind) {
    case StatusKind::none:
        break;
    case StatusKind::loading:
        status = new PDelayedSpinner(u"feedback-feed-spinner"_s);
        status->setObjectName(u"feedbackFeedLoading"_s);
        break;
    case StatusKind::error: {
        const QString fallback = PGeneralStrings::tr(PGeneralStrings::tryAgainInMoment, this);
        auto *panel = new PErrorState(PFeedbackStrings::tr(PFeedbackStrings::couldNotLoadFeedback, this),
                                      PAppError::readMessage(error, fallback),
                                      PGeneralStrings::tr(PGeneralStrings::retry, this), [this] { triggerRefresh(); });
        panel->setObjectName(u"feedbackFeedError"_s);
        status = panel;
        break;
    }
    case StatusKind::empty: {
        auto *holder = new QWidget;
        holder->setObjectName(u"feedbackFeedEmpty"_s);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        auto *card = new QFrame(holder);
        card->setProperty(PThemeStyleSheet::roleProperty, u"card"_s);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(24, 24, 24, 24);
        QLabel *text = PFeedbackWidgets::plainLabel(PFeedbackStrings::tr(PFeedbackStrings::feedbackEmptyAutoMessage, this), card);
        text->setObjectName(u"feedbackFeedEmptyText"_s);
        PTypography::setStyle(text, PTextTheme::Style::BodyLarge);
        cardLayout->addWidget(text);
        column->addWidget(card);
        // Keeps the card at the top of the status area rather than stretched over it.
        column->addStretch(1);
        status = holder;
        break;
    }
    }
    m_view->setStatus(status);
}

void FeedbackFeedPage::openCard(int row)
{
    // The row is the model's row, so the id is read there before choosing how to open it.
    const QString id = m_model->feedbackAt(row).id();
    if (m_wide) {
        FeedbackFeedLink link;
        link.selectedFeedbackId = id;
        // Wide: the feed itself with this feedback selected, shown in the pane beside the list.
        m_navigation.go(feedbackFeedLocation(link));
    } else {
        // Narrow: the feedback's own page, pushed over the list. Percent-encoding keeps the id one
        // path segment, e.g. "a/b" becomes "/feedback/a%2Fb".
        m_navigation.push(u"/feedback/"_s + QString::fromUtf8(QUrl::toPercentEncoding(id)));
    }
}

void FeedbackFeedPage::onWantsMore(bool byScrolling)
{
    // After a failed page only the owner's own scrolling tries again: no loop of failing requests.
    if (byScrolling)
        m_pagingFailed = false;
    // Also stops while a page is already requested here or while the page is hidden.
    if (m_pagingFailed || m_loadingMore || !isVisible())
        return;
    const FeedbackNotifier &feed = container().notifier(feedbackNotifierProvider);
    // The notifier's own state: nothing more to fetch, or a page already on its way from
    // elsewhere.
    if (!feed.hasMore() || feed.isLoadingMore())
        return;
    PAsync::fireAndForget(loadMore());
}

QCoro::Task<void> FeedbackFeedPage::loadMore()
{
    // Set before the first await so requests from the view meanwhile return early.
    m_loadingMore = true;
    // The feed shows a failed page in place.
    auto loading = awaitAction(container().notifier(feedbackNotifierProvider).loadMore());
    const PScreenActionResult loaded = co_await std::move(loading);
    // When the screen is gone its members must not be touched, so the flags are left as they are.
    if (loaded.screenGone)
        co_return;
    m_loadingMore = false;
    if (!loaded.succeeded()) {
        // Stops paging driven by layout until onWantsMore comes from scrolling.
        m_pagingFailed = true;
        co_return;
    }
    // A page that brought rows is rendered on the container's next turn, and the view asks again
    // once its cards are laid out; asked now, with the cards of before, the end would look near and
    // a second page would be fetched at once. One that brought nothing leaves the view as it is:
    // is the end still near?
    const AsyncValue<QList<FeedbackModel>> feed = container().read(feedbackNotifierProvider);
    // E.g. 20 cards before and the feed still holds 20: nothing will be rendered anew, so paging
    // is checked now; 40 rows wait for the new cards.
    if (!feed.hasValue() || feed.value()->size() == m_model->rowCount())
        m_view->checkPaging();
}

void FeedbackFeedPage::triggerRefresh()
{
    PAsync::fireAndForget(refreshFeedback());
}

QCoro::Task<void> FeedbackFeedPage::refreshFeedback()
{
    // A refresh counts as the owner's own action, like a changed filter.
    POwnerAction::starts();
    // Saved presets load anew with the feed.
    container().invalidate(feedbackFilterPresetsNotifierProvider);
    // A refresh gives paging its chance again without the owner scrolling.
    m_pagingFailed = false;
    auto refreshing = container().notifier(feedbackNotifierProvider).refresh();
    auto run = runAction(std::move(refreshing),
                         PScreenAction::readMessageOr(PFeedbackStrings::tr(PFeedbackStrings::couldNotLoadFeedback, this)),
                         u"FeedbackFeedPage.refreshFeedback failed"_s);
    const PScreenActionValue<std::optional<FeedbackRefreshOutcome>> refreshed = co_await std::move(run);
    // Returns on a failed action, no value, or no outcome.
    if (!refreshed || !refreshed.value || !*refreshed.value)
        co_return;
    // What came, said where the owner looks (and heard as a notification): the list itself
    // changes silently where the keyboard is not.
    const FeedbackRefreshOutcome outcome = **refreshed.value;
    const QVariantMap count{{u"count"_s, outcome.newRows}};
    // Zero gives the none-new text; otherwise atLeast picks the "at least" wording, e.g. newRows 3
    // with atLeast false reads the plain count text with count 3.
    const QString text = outcome.newRows == 0 ? PFeedbackStrings::tr(PFeedbackStrings::feedbackRefreshNoneNew, this)
        : outcome.atLeast ? PFeedbackStrings::tpArgs(PFeedbackStrings::feedbackRefreshAtLeastNew, this, count, outcome.newRows)
                          : PFeedbackStrings::tpArgs(PFeedbackStrings::feedbackRefreshNew, this, count, outcome.newRows);
    container().read(messageToastProvider)->showInfo(this, text);
}

QCoro::Task<void> FeedbackFeedPage::saveCurrentFilter()
{
    // The dialog is awaited, and the page may be destroyed meanwhile; self tells whether it still
    // exists.
    const QPointer<FeedbackFeedPage> self(this);
    ProviderContainer &providers = container();
    // The proposed name is built from this restaurant's presets only.
    const QString proposed = nextGeneratedFilterName(currentSavedFilters());
    auto asking = ask(new PFeedbackFilterNameDialog(proposed, this), &PFeedbackFilterNameDialog::name);
    const std::optional<QString> name = co_await std::move(asking);
    // A cancelled dialog gives no name.
    if (!name || !self)
        co_return;
    // Texts, toast and filters are taken after the dialog, so the filters saved are those in force
    // when the owner confirms.
    const QString failedText = PFeedbackStrings::tr(PFeedbackStrings::feedbackFilterSaveFailedToast, this);
    const QString savedText = PFeedbackStrings::tr(PFeedbackStrings::feedbackFilterSavedToast, this);
    const std::shared_ptr<PMessageToast> toast = providers.read(messageToastProvider);
    const FeedbackFiltersState filters = providers.read(feedbackFiltersNotifierProvider);
    POwnerAction::starts();
    auto saving = providers.notifier(feedbackFilterPresetsNotifierProvider).savePreset(*name, filters);
    auto run = runAction(std::move(saving), PScreenAction::fixed(failedText), u"FeedbackFeedPage.saveCurrentFilter failed"_s);
    const PScreenActionValue<std::optional<FeedbackFilterPreset>> saved = co_await std::move(run);
    // A failed action returns here and no toast follows.
    if (!saved)
        co_return;
    // No preset back: the notifier declined (no restaurant, or another one meanwhile).
    if (*saved.value)
        toast->showSuccess(this, savedText);
    else
        toast->showError(this, failedText);
}

void FeedbackFeedPage::ownerPicksFilters(const FeedbackFiltersState::Changes &changes)
{
    const FeedbackFiltersState current = container().read(feedbackFiltersNotifierProvider);
    // A pick equal to the current value, e.g. the period already chosen, starts nothing.
    if (current.copyWith(changes) != current)
        POwnerAction::starts();
}

void FeedbackFeedPage::applySavedFilter(const FeedbackFilterPreset &preset)
{
    const AsyncValue<QList<TableModel>> tablesValue = watcher().read(qrCodeNotifierProvider);
    // The same test as in render: a value with a settled error does not count as loaded tables.
    const bool loaded = tablesValue.hasValue() && !(tablesValue.hasError() && !tablesValue.isLoading());
    const QList<TableModel> tables = tablesValue.hasValue() ? *tablesValue.value() : QList<TableModel>();
    // Applying a preset equal to the current filters starts no owner action.
    if (preset.filters() != container().read(feedbackFiltersNotifierProvider))
        POwnerAction::starts();
    const FeedbackFiltersApplyResult result =
        container().notifier(feedbackFiltersNotifierProvider).applyPreset(preset.filters(), tables, loaded);
    // The notifier reports a table filter it could not keep, and the owner is told by toast.
    if (result.droppedTable)
        container().read(messageToastProvider)->showError(this, PFeedbackStrings::tr(PFeedbackStrings::feedbackFilterTableMissingToast, this));
}

// Taken by value: a coroutine keeps its parameters in its frame, so the preset outlives the awaits
// below even if the caller's goes.
QCoro::Task<void> FeedbackFeedPage::deleteSavedFilter(FeedbackFilterPreset preset)
{
    const QPointer<FeedbackFeedPage> self(this);
    const PConfirmDialog::Texts texts{
        PFeedbackStrings::tr(PFeedbackStrings::deleteFeedbackFilterTitle, this),
        {PFeedbackStrings::trArgs(PFeedbackStrings::deleteFeedbackFilterMessage, this,
                                  {{u"name"_s, POutsideText::name(preset.name())}})},
        PGeneralStrings::tr(PGeneralStrings::cancel, this),
        PGeneralStrings::tr(PGeneralStrings::delete_, this)};
    auto asking = ask(new PConfirmDialog(texts, u"feedbackFilterDeleteConfirm"_s, true, this), &PConfirmDialog::confirmed);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // A dismissed dialog gives no value, which counts as not confirmed.
    if (!confirmed.value_or(false) || !self)
        co_return;
    POwnerAction::starts();
    auto deleting = container().notifier(feedbackFilterPresetsNotifierProvider).deletePreset(preset);
    auto run = runAction(std::move(deleting), PFeedbackStrings::tr(PFeedbackStrings::feedbackFilterDeleteFailedToast, this),
                         u"FeedbackFeedPage.deleteSavedFilter failed"_s);
    // The result is not inspected; runAction is given the failure text.
    co_await std::move(run);
}

void FeedbackFeedPage::validateSelectedTableFilter()
{
    const AsyncValue<QList<TableModel>> tablesValue = container().read(qrCodeNotifierProvider);
    // Only a settled, error-free table list is checked, so a refetch or a failed load never clears
    // the filter.
    if (!tablesValue.hasValue() || tablesValue.isLoading() || tablesValue.hasError())
        return;
    const FeedbackFiltersState filters = container().read(feedbackFiltersNotifierProvider);
    if (!filters.tableId)
        return;
    // The filter stays when any table still has its id.
    for (const TableModel &table : *tablesValue.value()) {
        if (table.id() == *filters.tableId)
            return;
    }
    container().notifier(feedbackFiltersNotifierProvider).setTableId(std::nullopt);
    // A hidden page clears the filter silently.
    if (isVisible())
        container().read(messageToastProvider)->showError(this, PFeedbackStrings::tr(PFeedbackStrings::feedbackFilterTableMissingToast, this));
}

QList<FeedbackModel> FeedbackFeedPage::withoutDeleted(const QList<FeedbackModel> &rows)
{
    // Nothing hidden: the rows are returned unchanged.
    if (m_deletedIds.isEmpty())
        return rows;
    QList<FeedbackModel> kept;
    kept.reserve(rows.size());
    QSet<QString> stillListed;
    for (const FeedbackModel &row : rows) {
        if (m_deletedIds.contains(row.id()))
            stillListed.insert(row.id());
        else
            kept.append(row);
    }
    // The feed reloaded without them: nothing more to hide.
    m_deletedIds = stillListed;
    return kept;
}

void FeedbackFeedPage::placeAfterDelete(const QString &id)
{
    // The neighbour is taken from the rows before the card goes: next, else previous, else none;
    // rows [a, b, c] give c for b and b for c, a single row or an unknown id gives none.
    const int row = m_model->rowOf(id);
    std::optional<QString> place;
    if (row >= 0 && row + 1 < m_model->rowCount())
        place = m_model->feedbackAt(row + 1).id();
    else if (row > 0)
        place = m_model->feedbackAt(row - 1).id();
    m_placeAfterDelete = place;
    // Read before the card leaves the model, since removing it can move the keyboard.
    const bool keyboardHere = PReadingOrder::holdsFocus(this);
    // The card goes now: the list's current card moves to the one in its place.
    m_deletedIds.insert(id);
    m_model->setFeedbacks(withoutDeleted(m_model->feedbacks()));
    if (place)
        m_view->setSelectedId(place);
    // The keyboard first, before the pane shows the other feedback and its old content goes.
    if (keyboardHere) {
        // Cards remain around the neighbour: the list takes the keyboard; with none left the
        // page's reading start takes it.
        if (place && m_view->cardCount() > 0)
            PReadingOrder::focus(m_view, true);
        else
            PReadingOrder::landFocus(this);
    }
    // Renders with the neighbour now remembered, so the pane shows it when the link names no
    // feedback.
    render();
}

void FeedbackFeedPage::dropDeletedOutOfSight()
{
    // On screen, the pane that deleted it places the keyboard (placeAfterDelete).
    const std::optional<QString> &id = container().notifier(feedbackRevisionProvider).lastDeleted();
    // Nothing deleted, page on screen, or the card not listed here: nothing to drop.
    if (!id || isVisible() || m_model->rowOf(*id) < 0)
        return;
    // Hidden like a pane deletion; no neighbour is stored, so the next render selects the first
    // card.
    m_deletedIds.insert(*id);
    m_model->setFeedbacks(withoutDeleted(m_model->feedbacks()));
}

void FeedbackFeedPage::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    // Rendering again only when the window crosses between narrow and wide.
    if (PWindowWidth::isWide(this) != m_wide)
        render();
}

void FeedbackFeedPage::showEvent(QShowEvent *event)
{
    PScreen::showEvent(event);
    // The window may have crossed the width while the page was hidden.
    if (PWindowWidth::isWide(this) != m_wide)
        render();
}
