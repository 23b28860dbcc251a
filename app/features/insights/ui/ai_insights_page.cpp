/*
 * Shows the AI insights page. At the top is a header with a title, a banner announcing the next
 * scheduled weekly summary, and a button that starts analysis of the current week. Below it the
 * summaries appear as SummaryListCard widgets, with a detail pane beside the list on wide windows.
 * render() reads providers through watcher(). Each part is rebuilt only when its state key
 * changes: renderHeader refreshes texts and visibility, arrangeHeader chooses side-by-side or
 * stacked, renderList rebuilds the cards, and renderDetailPane rebuilds the pane. Focus
 * bookkeeping keeps the keyboard on the page when the button hides or when cards are rebuilt or
 * deleted. runTrigger starts generation and then invalidates the list and status providers.
 */
#include "app/features/insights/ui/ai_insights_page.h"

#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/insights/ui/insights_state_views.h"
#include "app/features/insights/ui/insights_texts.h"
#include "app/features/insights/ui/insights_widgets.h"
#include "app/features/insights/ui/locale/insights_strings.h"
#include "app/features/insights/ui/summary_delete.h"
#include "app/features/insights/ui/summary_detail_view.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/data/user_settings.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/utils/weekly_summary_schedule.h"
#include "app/features/settings/ui/sections/weekday_label.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/localization.h"
#include "app/ui/navigation.h"
#include "app/ui/outside_text.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/window_width.h"
#include "app/utils/app_error.h"
#include "app/utils/local_time.h"
#include "platform/async/async.h"
#include "platform/router/route_state.h"
#include "platform/widgets/focus_ring.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/spinner.h"

#include <QFrame>
#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using PInsightsWidgets::plainLabel;

namespace {

// The fixed width of the card scroll column in the wide layout.
constexpr int listColumnWidth = 360;

} // namespace

// ---- the list card ----

SummaryListCard::SummaryListCard(AISummaryModel summary, QWidget *parent)
    : PScreenOf<PTapArea>(parent)
    , m_summary(std::move(summary))
{
    setObjectName(QStringLiteral("insightsSummaryCard"));
    setProperty("summaryId", m_summary.id());
    // m_column persists across renders; each render replaces only m_content inside it.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 14, 16, 14);
    followTheme();
    render();
}

void SummaryListCard::setSelected(bool selected)
{
    // An unchanged selection skips the rebuild.
    if (selected == m_selected)
        return;
    m_selected = selected;
    setProperty("selected", selected);
    render();
}

void SummaryListCard::render()
{
    // The key joins the look key with the selection, for example "<look>/selected" or "<look>/". A
    // change in theme or in selection rebuilds; the same key returns early.
    const QString key = PScreenLook::key(this) + (m_selected ? QStringLiteral("/selected") : QStringLiteral("/"));
    if (key == m_renderedKey)
        return;
    m_renderedKey = key;
    // The previous content is retired before the new one is built.
    PInsightsWidgets::retire(m_content);
    m_content = new QWidget(this);
    // Mouse events pass through the content to the card itself, which takes the clicks.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    QLabel *period = plainLabel(PInsightsTexts::summaryPeriod(this, m_summary.periodStart(), m_summary.periodEnd()), m_content);
    period->setObjectName(QStringLiteral("insightsSummaryCardPeriod"));
    PTypography::setStyle(period, PTextTheme::Style::TitleSmall);
    PTypography::setWeight(period, 700);
    top->addWidget(period, 1);
    // The check mark appears only on the selected card.
    if (m_selected) {
        auto *check = new QLabel(m_content);
        check->setObjectName(QStringLiteral("insightsSummaryCardCheck"));
        check->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::CheckCircle, 20, PColors::primary(this), devicePixelRatioF()));
        top->addWidget(check, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    // At most four lines, the last one ending in an ellipsis.
    auto *text = new PElidedLabel(4, m_content);
    text->setObjectName(QStringLiteral("insightsSummaryCardText"));
    PTypography::setStyle(text, PTextTheme::Style::BodyMedium);
    PTypography::setColor(text, PTypography::TextColor::Secondary);
    text->setFullText(m_summary.summaryText());
    column->addWidget(text);

    // The chip row is built only when a rating or a count exists; each chip is added only for its
    // own value.
    if (m_summary.avgRating() || m_summary.feedbackCount()) {
        QWidget *chips = PInsightsWidgets::flowBox(8, m_content);
        if (m_summary.avgRating())
            chips->layout()->addWidget(PInsightsWidgets::iconChip(
                PAppIcons::Kind::Star, PInsightsTexts::averageRating(this, *m_summary.avgRating()), chips));
        if (m_summary.feedbackCount())
            chips->layout()->addWidget(PInsightsWidgets::iconChip(
                PAppIcons::Kind::Feedback, PInsightsTexts::feedbackCount(this, *m_summary.feedbackCount()), chips));
        column->addWidget(chips);
    }
    if (!m_summary.topics().isEmpty()) {
        QWidget *topics = PInsightsWidgets::flowBox(6, m_content);
        // At most the first three topics show as chips; a shorter list shows all.
        for (const AISummaryTopic &topic : m_summary.topics().mid(0, 3)) {
            QLabel *chip = PPlainWidgets::nameLabel(topic.label(), 1, topics);
            chip->setObjectName(QStringLiteral("insightsTopicChip"));
            PTypography::setStyle(chip, PTextTheme::Style::LabelSmall);
            chip->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 10px; padding: 2px 8px;")
                                    .arg(PThemeStyleSheet::css(PColors::border(this))));
            topics->layout()->addWidget(chip);
        }
        column->addWidget(topics);
    }
    m_column->addWidget(m_content);
    update();
}

void SummaryListCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A selected card has a 2-pixel border. The box is inset by half the pen width (1 pixel here)
    // so the whole stroke stays inside the widget.
    const qreal border = m_selected ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(m_selected ? PColors::primary(this) : PColors::border(this), border));
    painter.setBrush(PColors::cardSurface(this));
    painter.drawRoundedRect(box, 16, 16);
    // The keyboard's place, inside the card's edge.
    if (hasFocus())
        PFocusRing::paint(painter, this, box.adjusted(2, 2, -2, -2), 14, PColors::primary(this));
}

// ---- the page ----

AIInsightsPage::AIInsightsPage(ProviderContainer &container, PNavigation &navigation,
                               std::optional<QString> selectedSummaryId, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_selectedSummaryId(std::move(selectedSummaryId))
{
    setObjectName(QStringLiteral("aiInsightsPage"));
    // The app bar's title is empty here and is set on each render.
    m_appBar = new PBrandedAppBar(container, QString(), PBrandedAppBarOptions{}, this);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 24, 0, 16);
    columnLayout->setSpacing(20);

    // The header: title and banner at the start, the analysis button at the end; the two wrap.
    m_header = new QWidget(column);
    // The direction is switched between LeftToRight and TopToBottom by arrangeHeader.
    m_headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(16);
    m_left = new QWidget(m_header);
    m_left->setMaximumWidth(720);
    auto *leftColumn = new QVBoxLayout(m_left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(12);
    m_title = plainLabel(QString(), m_left);
    m_title->setObjectName(QStringLiteral("insightsTitle"));
    PReadingOrder::markTitle(m_title);
    PTypography::setStyle(m_title, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(m_title, 700);
    leftColumn->addWidget(m_title);
    m_banner = new QFrame(m_left);
    m_banner->setObjectName(QStringLiteral("insightsNextSummaryBanner"));
    auto *bannerColumn = new QVBoxLayout(m_banner);
    bannerColumn->setContentsMargins(16, 14, 16, 14);
    bannerColumn->setSpacing(4);
    m_bannerLabel = plainLabel(QString(), m_banner);
    PTypography::setWeight(m_bannerLabel, 700);
    m_bannerHint = plainLabel(QString(), m_banner);
    m_bannerHint->setObjectName(QStringLiteral("insightsNextSummaryHint"));
    m_bannerNote = plainLabel(QString(), m_banner);
    m_bannerNote->setObjectName(QStringLiteral("insightsNextSummaryNote"));
    PTypography::setStyle(m_bannerNote, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_bannerNote, PTypography::TextColor::Secondary);
    for (QLabel *label : {m_bannerLabel, m_bannerHint, m_bannerNote})
        bannerColumn->addWidget(label);
    leftColumn->addWidget(m_banner);
    m_headerLayout->addWidget(m_left, 1);
    // Room beyond the title block's widest goes here, so the block keeps to the start of the page
    // whether the button is shown or not (a capped widget alone would be centred).
    m_headerLayout->addStretch(0);

    m_actions = new QWidget(m_header);
    // This cap keeps the actions column from taking more than 430 pixels, whichever arrangement is
    // used.
    m_actions->setMaximumWidth(430);
    m_actionsColumn = new QVBoxLayout(m_actions);
    m_actionsColumn->setContentsMargins(0, 0, 0, 0);
    m_actionsColumn->setSpacing(6);
    m_generate = new QPushButton(m_actions);
    m_generate->setObjectName(QStringLiteral("insightsGenerateButton"));
    m_generate->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    m_generate->setCursor(Qt::PointingHandCursor);
    m_generate->setIconSize(QSize(16, 16));
    // The button only starts the trigger; its text, icon, enabled state and visibility are set in
    // renderHeader.
    connect(m_generate, &QPushButton::clicked, this, &AIInsightsPage::analyseCurrentWeek);
    m_actionsColumn->addWidget(m_generate);
    m_period = plainLabel(QString(), m_actions);
    m_period->setObjectName(QStringLiteral("insightsAnalysisPeriod"));
    PTypography::setStyle(m_period, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_period, PTypography::TextColor::Secondary);
    m_actionsColumn->addWidget(m_period);
    m_headerLayout->addWidget(m_actions, 0, Qt::AlignTop);
    columnLayout->addWidget(m_header);
    // The arrangement follows the header's own width, known only once the page's layout has run.
    m_header->installEventFilter(this);

    auto *listArea = new QWidget(column);
    m_listArea = new QVBoxLayout(listArea);
    m_listArea->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(listArea, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    // The page content is held to pageMaxWidth; the app bar spans the full width.
    layout->addWidget(new PContentConstraint(column, PContentConstraint::pageMaxWidth), 1);
    followTheme();
    // The first render runs once all the widgets it touches exist.
    render();
}

void AIInsightsPage::setRouteState(const PRouteState &state)
{
    const std::optional<QString> id = state.pathParameter(QStringLiteral("id"));
    // An id in the route names the selection, so any pending place after a delete is dropped.
    if (id)
        m_placeAfterDelete.reset();
    // Two absent ids compare equal, so a route with no id and no current selection does nothing.
    if (id == m_selectedSummaryId)
        return;
    m_selectedSummaryId = id;
    render();
}

void AIInsightsPage::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    // Only crossing the wide/narrow line re-renders; other resizes are left to the layouts.
    if (m_wide != PWindowWidth::isWide(this))
        render();
}

bool AIInsightsPage::eventFilter(QObject *watched, QEvent *event)
{
    // The event is still passed on after the header is rearranged.
    if (watched == m_header && event->type() == QEvent::Resize)
        arrangeHeader();
    return PScreen::eventFilter(watched, event);
}

void AIInsightsPage::arrangeHeader()
{
    // Side by side needs 360 pixels for the title block plus spacing plus the actions' preferred
    // width. For example, with spacing 16 and a hint of 200, a header 575 pixels wide stacks and
    // one 576 pixels wide does not.
    const int needed = 360 + m_headerLayout->spacing() + m_actions->sizeHint().width();
    // Whether the actions are wanted, not whether they show yet: before the page is first shown
    // nothing of it shows, and a header put side by side then held the window wider than it was.
    const bool sideBySide = !m_actionsWanted || m_header->width() >= needed;
    m_headerLayout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, the button and the period keep to the right; stacked, they keep to the left
    // under the title block.
    const Qt::Alignment end = sideBySide ? Qt::AlignRight : Qt::AlignLeft;
    m_actionsColumn->setAlignment(m_generate, end);
    m_period->setAlignment(end);
    // Below the title block the actions take the header's width, so the analysis period wraps at
    // the width its height was asked for.
    m_headerLayout->setAlignment(m_actions, sideBySide ? (Qt::AlignTop | Qt::AlignRight) : Qt::Alignment());
}

void AIInsightsPage::render()
{
    const bool wide = PWindowWidth::isWide(this);
    m_wide = wide;
    // On a wide window the app bar hides, and the header's own title shows instead.
    m_appBar->setVisible(!wide);
    m_appBar->setTitle(PInsightsStrings::tr(PInsightsStrings::aiInsightsAppBarTitle, this));

    const AsyncValue<std::optional<RestaurantModel>> restaurant = watcher().watch(restaurantNotifierProvider);
    // The id is cleared first, so a restaurant that is loading, errored or null leaves none, and
    // analyseCurrentWeek then does nothing.
    m_restaurantId.reset();
    if (restaurant.hasValue() && restaurant.value()->has_value())
        m_restaurantId = (*restaurant.value())->id();
    // The header is refreshed before it is arranged, because arrangeHeader reads m_actionsWanted,
    // which renderHeader sets.
    renderHeader(wide, m_restaurantId.has_value());
    arrangeHeader();
    renderList(wide);
}

void AIInsightsPage::renderHeader(bool wide, bool restaurantSelected)
{
    m_title->setVisible(wide);
    m_title->setText(PInsightsStrings::tr(PInsightsStrings::aiInsightsAppBarTitle, this));

    // The next summary, in the schedule's own zone.
    const AsyncValue<UserSettings> settings = watcher().watch(settingsNotifierProvider);
    QDateTime next;
    if (settings.hasValue()) {
        const UserSettings &schedule = *settings.value();
        // An empty timezone setting falls back to UTC.
        const QString zone = schedule.timezone().isEmpty() ? QStringLiteral("Etc/UTC") : schedule.timezone();
        // The next run is computed from the clock provider's current time and the schedule's
        // minutes, zone and weekday.
        next = nextWeeklySummaryAt(container().read(clockProvider)().toDateTime(), schedule.weeklySummaryTimeMinutes(), zone,
                                   schedule.weeklySummaryWeekday());
    }
    // The banner hides while the settings are not loaded, and whenever no next time results.
    m_banner->setVisible(next.isValid());
    if (next.isValid()) {
        // next is valid only when the settings had a value, so reading them again here finds one.
        const UserSettings &schedule = *settings.value();
        const QString time =
            formatWeeklySummaryTime(PLocalization::of(this).locale().toQLocale(), schedule.weeklySummaryTimeMinutes());
        // The date and the time each stay whole where the hint wraps.
        const QString dateText = PLocalTime::unbroken(PLocalTime::weekDay(this, next.date())) + QStringLiteral(" • ")
                                 + PLocalTime::unbroken(time);
        m_banner->setStyleSheet(QStringLiteral("QFrame#insightsNextSummaryBanner { background-color: %1; border-radius: 16px; }")
                                    .arg(PThemeStyleSheet::css(PColors::primarySoft(this))));
        m_bannerLabel->setText(PInsightsStrings::tr(PInsightsStrings::nextSummaryLabel, this));
        // The formatted date and time go into nextSummaryAt, and that sentence goes into the hint
        // as its datetime.
        const QString at = PInsightsStrings::trArgs(PInsightsStrings::nextSummaryAt, this, {{QStringLiteral("datetime"), dateText}});
        m_bannerHint->setText(
            PInsightsStrings::trArgs(PInsightsStrings::noInsightsNextSummaryHint, this, {{QStringLiteral("datetime"), at}}));
        m_bannerNote->setText(PInsightsStrings::trArgs(
            PInsightsStrings::nextSummaryScheduleNote, this,
            {{QStringLiteral("weekday"), weekdayLabel(this, schedule.weeklySummaryWeekday())}, {QStringLiteral("time"), time}}));
    }

    const bool running = watcher().watch(weeklySummaryTriggerNotifierProvider).isLoading();
    const AsyncValue<CurrentWeeklySummaryStatus> status = watcher().watch(currentWeeklySummaryStatusProvider);
    const std::optional<CurrentWeeklySummaryStatus> loaded =
        status.hasValue() && !status.hasError() ? status.value() : std::nullopt;
    const bool hasNewFeedback = loaded && loaded->hasNewFeedback;
    // The actions are wanted while a run or a status load is going on, when the status is missing
    // or errored, when there is no current summary, or when there is new feedback. Only a current
    // summary with no new feedback hides them.
    const bool wanted = running || status.isLoading() || !loaded || !loaded->currentSummary || hasNewFeedback;
    const bool showActions = restaurantSelected && wanted;
    // Keyboard focus stays on the page: a focused button that is disabled or hidden would hand it
    // to the next control of the window (the sidebar). It goes to the control beside the button
    // (the page holds it, and hands it back when the button is back, where there is none).
    if (m_generate->hasFocus() && (running || !showActions)) {
        QWidget *beside = PReadingOrder::stopBeside(this, m_generate);
        // The flag is set only when nothing stands beside the button, and the page took the focus
        // itself.
        m_focusReturnsToGenerate = !beside;
        (beside ? beside : static_cast<QWidget *>(this))->setFocus(Qt::OtherFocusReason);
    }
    m_actionsWanted = showActions;
    // While running, the button shows a progress text with no icon. Otherwise it offers
    // regeneration when there is new feedback, and generation when there is not.
    if (running) {
        m_generate->setText(PInsightsStrings::tr(PInsightsStrings::generatingSummaryNow, this));
        m_generate->setIcon(QIcon());
    } else {
        m_generate->setText(PInsightsStrings::tr(
            hasNewFeedback ? PInsightsStrings::regenerateSummaryNow : PInsightsStrings::generateSummaryNow, this));
        m_generate->setIcon(PAppIcons::icon(PAppIcons::Kind::Sparkles, 16, m_generate->palette().buttonText().color(),
                                            devicePixelRatioF()));
    }
    m_generate->setEnabled(!running);
    // Once the run has ended and the page still holds the focus it took, the focus goes back to
    // the button or past it.
    if (m_focusReturnsToGenerate && !running) {
        m_focusReturnsToGenerate = false;
        if (hasFocus())
            focusAfterGenerate(showActions);
    }
    // The analysis period shows only when a loaded status has a period.
    m_period->setVisible(loaded && loaded->period);
    if (loaded && loaded->period)
        m_period->setText(PInsightsStrings::trArgs(
            PInsightsStrings::currentAnalysisPeriod, this,
            {{QStringLiteral("period"), PInsightsTexts::analysisPeriod(this, loaded->period->start, loaded->period->end)}}));
    // Arranged for the actions before they show: shown beside the title block in a header too
    // narrow for both, they widened the window to their side-by-side width.
    arrangeHeader();
    // Visibility is set last, after the arrangement above.
    m_actions->setVisible(showActions);
}

void AIInsightsPage::renderList(bool wide)
{
    // The linked summary's detail is watched whatever the layout, including the narrow one where
    // no pane is built.
    if (m_selectedSummaryId)
        watcher().watch(aiSummaryDetailNotifierProvider(*m_selectedSummaryId));
    const AsyncValue<QList<AISummaryModel>> list = watcher().watch(aiInsightsNotifierProvider);

    // Loading counts only without a value, and an error only when not reloading. So a reload that
    // still holds the old list keeps "/list", or "/empty" for an empty one.
    QString state = PScreenLook::key(this) + (wide ? QStringLiteral("/wide") : QStringLiteral("/narrow"));
    if (list.isLoading() && !list.hasValue())
        state += QStringLiteral("/loading");
    else if (list.hasError() && !list.isLoading())
        state += QStringLiteral("/error");
    else if (!list.hasValue() || list.value()->isEmpty())
        state += QStringLiteral("/empty");
    else
        state += QStringLiteral("/list");
    const QList<AISummaryModel> summaries = list.hasValue() ? *list.value() : QList<AISummaryModel>();
    // For the list state, the summaries must also be equal; the other states compare only the key.
    const bool sameCards = state == m_listState && (!state.endsWith(QLatin1String("/list")) || summaries == m_cardSummaries);

    if (!sameCards) {
        // The summary card the keyboard is on: after the cards are made anew it is on the same
        // summary's card, else on the card now in that one's place.
        const qsizetype focusedAt = cardHolding(window()->focusWidget());
        const QString focusedId = focusedAt >= 0 ? m_cards.at(focusedAt)->summary().id() : QString();
        m_listState = state;
        // Every pointer into the old content is cleared, since all of it is rebuilt below.
        m_cards.clear();
        m_cardSummaries.clear();
        m_pane = nullptr;
        m_paneContent = nullptr;
        m_paneState.clear();
        m_cardScroll = nullptr;
        // The old content goes once the new one holds the keyboard: no focus in between.
        QWidget *old = std::exchange(m_listContent, nullptr);
        if (state.endsWith(QLatin1String("/loading"))) {
            m_listContent = PInsightsStateViews::loading(this);
        } else if (state.endsWith(QLatin1String("/error"))) {
            // Retry reloads the whole list through its notifier.
            m_listContent = PInsightsStateViews::loadError(this, list.error(),
                                                           [this] { container().notifier(aiInsightsNotifierProvider).retry(); });
        } else if (state.endsWith(QLatin1String("/empty"))) {
            auto *card = new QFrame(this);
            card->setObjectName(QStringLiteral("insightsNoInsightsCard"));
            card->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("card"));
            auto *cardColumn = new QVBoxLayout(card);
            cardColumn->setContentsMargins(24, 32, 24, 32);
            cardColumn->setSpacing(12);
            auto *icon = new QLabel(card);
            icon->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::Sparkles, 64, PColors::primary(this), devicePixelRatioF()));
            cardColumn->addWidget(icon, 0, Qt::AlignHCenter);
            QLabel *title = plainLabel(PInsightsStrings::tr(PInsightsStrings::noInsightsYet, card), card);
            title->setAlignment(Qt::AlignCenter);
            PTypography::setStyle(title, PTextTheme::Style::TitleMedium);
            PTypography::setWeight(title, 700);
            cardColumn->addWidget(title);
            QLabel *message = plainLabel(PInsightsStrings::tr(PInsightsStrings::noInsightsCollectMessage, card), card);
            message->setAlignment(Qt::AlignCenter);
            PTypography::setColor(message, PTypography::TextColor::Secondary);
            cardColumn->addWidget(message);
            auto *holder = new QWidget(this);
            auto *holderColumn = new QVBoxLayout(holder);
            holderColumn->setContentsMargins(0, 0, 0, 0);
            holderColumn->addWidget(card);
            // The stretch keeps the empty-state card at the top of the area.
            holderColumn->addStretch(1);
            m_listContent = holder;
        } else {
            m_cardSummaries = summaries;
            auto *cards = new QWidget;
            m_cardColumn = new QVBoxLayout(cards);
            m_cardColumn->setContentsMargins(0, 0, wide ? 4 : 0, 0);
            m_cardColumn->setSpacing(16);
            for (const AISummaryModel &summary : summaries) {
                auto *card = new SummaryListCard(summary, cards);
                const QString id = summary.id();
                // The layout is checked when clicked, not when built: the route is replaced with
                // go on a wide window and pushed on a narrow one.
                connect(card, &SummaryListCard::clicked, this, [this, id] {
                    const QString location = PInsightsTexts::insightsLocation(id);
                    if (PWindowWidth::isWide(this))
                        m_navigation.go(location);
                    else
                        m_navigation.push(location);
                });
                m_cardColumn->addWidget(card);
                m_cards.append(card);
            }
            m_cardColumn->addStretch(1);
            // The scroll column is built without a parent; the layout it joins takes it.
            m_cardScroll = PPlainWidgets::scrollColumn(cards, nullptr);
            if (wide) {
                auto *row = new QWidget(this);
                auto *rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                rowLayout->setSpacing(16);
                m_cardScroll->setFixedWidth(listColumnWidth);
                rowLayout->addWidget(m_cardScroll);
                auto *pane = new QWidget(row);
                pane->setObjectName(QStringLiteral("insightsDetailPane"));
                m_pane = new QVBoxLayout(pane);
                m_pane->setContentsMargins(0, 0, 0, 0);
                rowLayout->addWidget(pane, 1);
                m_listContent = row;
            } else {
                m_listContent = m_cardScroll;
            }
        }
        m_listArea->addWidget(m_listContent, 1);
        // Shown now, so that it can take the keyboard before the old content goes.
        m_listContent->show();
        // Runs before the old content is retired, so the focus never falls back to the window.
        if (focusedAt >= 0)
            keepCardFocus(focusedAt, focusedId);
        PInsightsWidgets::retire(old);
    }
    // There is nothing to select in the loading, error or empty states.
    if (m_cards.isEmpty())
        return;

    // Nothing named by the link: the summary in a deleted one's place, else the first.
    QString selectedId = summaries.first().id();
    if (m_selectedSummaryId)
        selectedId = *m_selectedSummaryId;
    else if (m_placeAfterDelete && cardOf(*m_placeAfterDelete))
        selectedId = *m_placeAfterDelete;
    std::optional<AISummaryModel> listed;
    for (SummaryListCard *card : std::as_const(m_cards)) {
        // Cards show as selected only in the wide layout, where the pane shows the selection.
        const bool selected = wide && card->summary().id() == selectedId;
        card->setSelected(selected);
        // A linked id that is not in the list leaves listed empty, and the pane then loads the
        // summary on its own.
        if (card->summary().id() == selectedId && !listed)
            listed = card->summary();
    }
    if (wide)
        renderDetailPane(listed, selectedId);
}

void AIInsightsPage::renderDetailPane(const std::optional<AISummaryModel> &listed, const QString &selectedId)
{
    // The key joins the look key with the selected id, plus the detail load state when the summary
    // is not in the list.
    QString state = PScreenLook::key(this) + QLatin1Char('/') + selectedId;
    std::optional<AISummaryModel> shown = listed;
    AsyncValue<std::optional<AISummaryModel>> detail;
    // The detail provider is watched only for a summary that is missing from the list.
    if (!listed) {
        detail = watcher().watch(aiSummaryDetailNotifierProvider(selectedId));
        if (detail.isLoading())
            state += QStringLiteral("/loading");
        else if (detail.hasError())
            state += QStringLiteral("/error");
        else if (!detail.value()->has_value())
            state += QStringLiteral("/none");
        else
            shown = **detail.value();
    }
    const auto *view = qobject_cast<SummaryDetailView *>(m_paneContent);
    // A rebuild is skipped when the key is unchanged and either nothing is shown or the view
    // already shows an equal summary. An edited summary with the same id therefore still rebuilds.
    if (state == m_paneState && (!shown || (view && view->summary() == *shown)))
        return;
    m_paneState = state;
    PInsightsWidgets::retire(m_paneContent);
    if (shown) {
        QToolButton *remove = PInsightsStateViews::deleteButton(this);
        const QString id = shown->id();
        connect(remove, &QToolButton::clicked, this, [this, id] {
            // The confirmation's callback can run after the page is gone, so it checks the
            // QPointer first.
            const QPointer<AIInsightsPage> self(this);
            PAsync::fireAndForget(showSummaryDeleteConfirmation(this, container(), m_navigation, id, [self, id] {
                if (self)
                    self->placeAfterDelete(id);
            }));
        });
        m_paneContent = new SummaryDetailView(*shown, remove, this);
    } else if (state.endsWith(QLatin1String("/loading"))) {
        m_paneContent = PInsightsStateViews::loading(this);
    } else if (state.endsWith(QLatin1String("/error"))) {
        m_paneContent = PInsightsStateViews::loadError(this, detail.error(),
                                                       [this, selectedId] { retrySummary(container(), selectedId); });
    } else {
        auto *holder = new QWidget(this);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(PInsightsStateViews::notFound(holder));
        column->addStretch(1);
        m_paneContent = holder;
    }
    m_pane->addWidget(m_paneContent, 1);
}

void AIInsightsPage::focusAfterGenerate(bool generateShown)
{
    if (generateShown) {
        // The button is shown again, so the focus returns to it.
        m_generate->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Otherwise the focus moves to the next stop in reading order after the hidden button, if
    // there is one.
    if (QWidget *next = PReadingOrder::nextStop(this, m_generate, true))
        next->setFocus(Qt::TabFocusReason);
}

qsizetype AIInsightsPage::cardHolding(const QWidget *widget) const
{
    // A null widget gives -1. A widget inside a card, such as its content, counts as that card.
    for (qsizetype i = 0; widget && i < m_cards.size(); ++i) {
        if (m_cards.at(i) == widget || m_cards.at(i)->isAncestorOf(widget))
            return i;
    }
    return -1;
}

SummaryListCard *AIInsightsPage::cardOf(const QString &summaryId) const
{
    for (SummaryListCard *card : m_cards) {
        if (card->summary().id() == summaryId)
            return card;
    }
    return nullptr;
}

void AIInsightsPage::keepCardFocus(qsizetype index, const QString &summaryId)
{
    SummaryListCard *target = cardOf(summaryId);
    // When the summary's card is gone, the card at the same index takes the focus, clamped to the
    // last card: index 5 with three cards gives the third.
    if (!target && !m_cards.isEmpty())
        target = m_cards.at(std::min(index, m_cards.size() - 1));
    if (target)
        PReadingOrder::focus(target, true);
    else
        PReadingOrder::landFocus(this);
}

void AIInsightsPage::placeAfterDelete(const QString &summaryId)
{
    // What now stands in the deleted summary's place: the next card, else the one before; the
    // page shows it beside the list, and the keyboard goes to it (else where reading the page
    // starts). The list drops the deleted card when it reloads, and keeps the keyboard there.
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_cards.size() && index < 0; ++i) {
        if (m_cards.at(i)->summary().id() == summaryId)
            index = i;
    }
    SummaryListCard *place = nullptr;
    // With cards A, B and C, deleting B gives C and deleting C gives B. Deleting A when it is
    // alone gives none.
    if (index >= 0 && index + 1 < m_cards.size())
        place = m_cards.at(index + 1);
    else if (index > 0)
        place = m_cards.at(index - 1);
    // Remembered for renderList, which selects it until a route id replaces it.
    m_placeAfterDelete = place ? std::optional<QString>(place->summary().id()) : std::nullopt;
    if (!PReadingOrder::holdsFocus(this))
        return; // the owner has gone on elsewhere meanwhile
    if (place)
        PReadingOrder::focus(place, true);
    else
        PReadingOrder::landFocus(this);
}

void AIInsightsPage::analyseCurrentWeek()
{
    // Without a loaded restaurant, the click does nothing.
    if (m_restaurantId)
        PAsync::fireAndForget(runTrigger(*m_restaurantId));
}

QCoro::Task<void> AIInsightsPage::runTrigger(QString restaurantId)
{
    // The container, the toast and the failure text are taken before the first co_await.
    ProviderContainer &container = this->container();
    const std::shared_ptr<PMessageToast> toast = container.read(messageToastProvider);
    const QString failedText = PInsightsStrings::tr(PInsightsStrings::summaryTriggerFailed, this);
    POwnerAction::starts();
    auto trigger = container.notifier(weeklySummaryTriggerNotifierProvider).trigger(restaurantId);
    auto run = runAction(std::move(trigger), failedText);
    const PScreenActionValue<WeeklySummaryGenerationResult> triggered = co_await std::move(run);
    // The providers are invalidated only on success, whatever the result says.
    if (triggered.succeeded()) {
        // Whatever the answer says, the list and the status may have changed.
        container.invalidate(aiInsightsNotifierProvider);
        container.invalidate(currentWeeklySummaryStatusProvider);
    }
    // Without a value there is no result to report.
    if (!triggered)
        co_return;
    const WeeklySummaryGenerationResult &result = *triggered.value;
    // A generated summary is checked first, then an up-to-date one, then the lack of eligible
    // feedback. Any other result shows the failure text.
    if (result.generatedCount > 0)
        toast->showSuccess(this, PInsightsStrings::tr(PInsightsStrings::summaryGeneratedSuccess, this));
    else if (result.isAlreadyUpToDate())
        toast->showSuccess(this, PInsightsStrings::tr(PInsightsStrings::summaryAlreadyCurrent, this));
    else if (result.hadNoEligibleFeedback())
        toast->showError(this, PInsightsStrings::tr(PInsightsStrings::summaryNoFeedbackInPeriod, this));
    else
        toast->showError(this, failedText);
}
