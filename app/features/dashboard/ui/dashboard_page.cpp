/*
 * Builds the dashboard page and keeps it in step with the restaurant and the statistics. render
 * watches the restaurant first, then the statistics, and shows one of five stacked parts: blank,
 * loading, restaurant error, statistics error or the scrolled content. renderStats fills the
 * header chips, both metric cards, the biggest issue card, the trend, the category overview and
 * the recent feedback from one set of statistics. arrange reorders the hero and insight rows when
 * the width class changes, and arrangeMetrics sets the direction of the metric cards. Show and
 * hide events ask for data again on returning to the tab and release the theme on leaving.
 */
#include "app/features/dashboard/ui/dashboard_page.h"

#include "app/features/dashboard/domain/dashboard_providers.h"
#include "app/features/dashboard/ui/biggest_issue_card.h"
#include "app/features/dashboard/ui/dashboard_sections.h"
#include "app/features/dashboard/ui/dashboard_texts.h"
#include "app/features/dashboard/ui/dashboard_update_banner.h"
#include "app/features/dashboard/ui/locale/dashboard_strings.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/error_state.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/ui/widgets/window_width.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "platform/widgets/flow_layout.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/spinner.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QHideEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace {

// This is the smallest content width at which, in the narrow layout, the two metric cards sit side
// by side.
constexpr int sideBySideMetricsWidth = 340;
// Chip i stands for periods[i]: renderStats pairs m_chips with this array by index, so both must
// keep the same length and order.
constexpr std::array<DashboardPeriod, 4> periods{DashboardPeriod::daily, DashboardPeriod::weekly,
                                                 DashboardPeriod::monthly, DashboardPeriod::allTime};

QWidget *centredSpinner(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(u"dashboardLoading"_s);
    auto *layout = new QVBoxLayout(holder);
    layout->addWidget(new PSpinner(holder), 0, Qt::AlignCenter);
    return holder;
}

// Deleting a taken layout item frees only the item. The widgets stay alive under their parent, so
// arrange can add them to the layout again.
void clearLayout(QBoxLayout *layout)
{
    while (layout->count() > 0)
        delete layout->takeAt(0);
}

} // namespace

DashboardPage::DashboardPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
{
    setObjectName(u"dashboardPage"_s);
    m_appBar = new PBrandedAppBar(container, QString(), PBrandedAppBarOptions{}, this);
    m_stack = new QStackedWidget(this);
    m_blank = new QWidget(m_stack);
    m_loading = centredSpinner(m_stack);
    m_restaurantError = new PErrorState(QString(), QString(), u"Try Again"_s, [this] {
        this->container().notifier(restaurantNotifierProvider).retry();
    }, m_stack);
    m_restaurantError->setObjectName(u"dashboardRestaurantError"_s);
    // The refresh is started without being awaited. The page follows its outcome through the
    // statistics it watches.
    m_statsError = new PErrorState(QString(), QString(), u"Try Again"_s, [this] {
        PAsync::fireAndForget(this->container().notifier(dashboardNotifierProvider).refresh());
    }, m_stack);
    m_statsError->setObjectName(u"dashboardError"_s);
    buildContent();
    // showPart selects a part by widget, so the order in which they are added here does not matter
    // to it.
    for (QWidget *part : {m_blank, m_loading, static_cast<QWidget *>(m_restaurantError),
                          static_cast<QWidget *>(m_statsError), static_cast<QWidget *>(m_scroll)})
        m_stack->addWidget(part);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addWidget(m_stack, 1);
    followTheme();
    render();
}

DashboardPage::~DashboardPage() = default;

void DashboardPage::buildContent()
{
    // The content is created without a parent and is handed to PContentConstraint at the end of
    // buildContent.
    m_content = new QWidget;
    m_content->setObjectName(u"dashboardContent"_s);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setSpacing(24);

    // Header: the title (wide only), then the period chips and the refresh button.
    auto *header = new QWidget(m_content);
    auto *headerFlow = new PFlowLayout(header);
    headerFlow->setContentsMargins(0, 0, 0, 0);
    headerFlow->setHorizontalSpacing(8);
    headerFlow->setVerticalSpacing(12);
    m_title = new QLabel(header);
    m_title->setObjectName(u"dashboardOverviewTitle"_s);
    PReadingOrder::markTitle(m_title);
    PTypography::setStyle(m_title, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(m_title, 700);
    // In Qt, this lower minimum width lets the title be narrower than its text in the flow layout.
    m_title->setMinimumWidth(1);
    auto *titleBox = new QWidget(header);
    m_titleBox = titleBox;
    auto *titleRow = new QHBoxLayout(titleBox);
    // The right margin of 24 keeps the title apart from the chips when both share one line of the
    // flow.
    titleRow->setContentsMargins(0, 0, 24, 0);
    titleRow->addWidget(m_title);
    headerFlow->addWidget(titleBox);
    m_periodChoices = new PChoiceGroup(header, 8, 12);
    for (const DashboardPeriod period : periods) {
        auto *chip = new PChip(m_periodChoices);
        chip->setObjectName(u"dashboardPeriodChip"_s);
        chip->setProperty("period", DashboardPeriodX::name(period));
        chip->setCheckable(true);
        chip->setShowCheckmark(false);
        chip->setCursor(Qt::PointingHandCursor);
        // The owner's pick, however it comes (a click, a key, a screen reader's action).
        m_periodChoices->addButton(chip, [this, period] {
            POwnerAction::starts();
            container().notifier(dashboardNotifierProvider).changePeriod(period);
            render();
        });
        m_chips.append(chip);
    }
    headerFlow->addWidget(m_periodChoices);
    m_refresh = new QPushButton(header);
    m_refresh->setObjectName(u"dashboardRefreshButton"_s);
    m_refresh->setProperty(PThemeStyleSheet::roleProperty, u"outlined"_s);
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        POwnerAction::starts();
        PAsync::fireAndForget(container().notifier(dashboardNotifierProvider).refresh());
    });
    headerFlow->addWidget(m_refresh);
    m_contentLayout->addWidget(header);

    m_banner = new DashboardUpdateBanner(container(), m_content);
    m_contentLayout->addWidget(m_banner);

    m_hero = new QWidget(m_content);
    // These directions are only starting values; arrange sets the real direction, spacing and
    // contents.
    m_heroLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_hero);
    m_heroLayout->setContentsMargins(0, 0, 0, 0);
    m_heroLayout->setSpacing(16);
    m_issue = new BiggestIssueCard(container(), m_navigation, m_hero);
    m_metrics = new QWidget(m_hero);
    m_metricsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_metrics);
    m_metricsLayout->setContentsMargins(0, 0, 0, 0);
    m_metricsLayout->setSpacing(16);
    m_total = new OverviewCard(PAppIcons::Kind::Feedback, m_metrics);
    m_total->setObjectName(u"dashboardTotalCard"_s);
    m_average = new OverviewCard(PAppIcons::Kind::Star, m_metrics);
    m_average->setObjectName(u"dashboardAverageCard"_s);
    m_metricsLayout->addWidget(m_total);
    m_metricsLayout->addWidget(m_average);
    m_contentLayout->addWidget(m_hero);

    m_insights = new QWidget(m_content);
    m_insightsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_insights);
    m_insightsLayout->setContentsMargins(0, 0, 0, 0);
    m_trend = new RatingTrendSection(container(), m_insights);
    m_categories = new CategoryOverviewCard(m_insights);
    // The new mode is stored in its provider. renderStats watches that provider, so the next
    // render hands the mode back to the card.
    connect(m_categories, &CategoryOverviewCard::modeChanged, this,
            [this](DashboardCategoryViewMode mode) { container().notifier(dashboardCategoryViewModeProvider).select(mode); });
    m_contentLayout->addWidget(m_insights);

    m_recent = new RecentFeedbacksSection(container(), m_navigation, m_content);
    m_contentLayout->addWidget(m_recent);
    m_contentLayout->addStretch(1);

    m_scroll = PPlainWidgets::scrollColumn(new PContentConstraint(m_content, PContentConstraint::pageMaxWidth), this);
}

void DashboardPage::arrange(bool wide)
{
    // m_arrangedWide is empty before the first call, and an empty optional never equals a bool, so
    // the first call always arranges.
    if (m_arrangedWide == wide)
        return;
    m_arrangedWide = wide;
    m_contentLayout->setContentsMargins(0, wide ? 28 : 16, 0, 24);
    // Both rows are emptied before anything is added back, so no widget ends up twice in a layout.
    // Wide puts the issue card first (stretch 3 against 2); narrow stacks the metrics above the
    // issue card, and the trend above the categories.
    clearLayout(m_heroLayout);
    clearLayout(m_insightsLayout);
    if (wide) {
        m_heroLayout->setDirection(QBoxLayout::LeftToRight);
        m_heroLayout->addWidget(m_issue, 3, Qt::AlignTop);
        m_heroLayout->addWidget(m_metrics, 2, Qt::AlignTop);
        m_insightsLayout->setDirection(QBoxLayout::LeftToRight);
        m_insightsLayout->setSpacing(16);
        m_insightsLayout->addWidget(m_trend, 3, Qt::AlignTop);
        m_insightsLayout->addWidget(m_categories, 2, Qt::AlignTop);
    } else {
        m_heroLayout->setDirection(QBoxLayout::TopToBottom);
        m_heroLayout->setSpacing(24);
        m_heroLayout->addWidget(m_metrics);
        m_heroLayout->addWidget(m_issue);
        m_insightsLayout->setDirection(QBoxLayout::TopToBottom);
        m_insightsLayout->setSpacing(24);
        m_insightsLayout->addWidget(m_trend);
        m_insightsLayout->addWidget(m_categories);
    }
    arrangeMetrics();
}

void DashboardPage::arrangeMetrics()
{
    // Before the first arrange, the page counts as wide, so the metric cards stay stacked.
    const bool wide = m_arrangedWide.value_or(true);
    // For example, in the narrow layout an available width of 360 is at least 340, so the cards
    // sit side by side; a width of 320 keeps them stacked.
    const int available = std::min(width() - 2 * PContentConstraint::horizontalPadding, PContentConstraint::pageMaxWidth);
    const bool sideBySide = !wide && available >= sideBySideMetricsWidth;
    m_metricsLayout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void DashboardPage::showEvent(QShowEvent *event)
{
    PScreen::showEvent(event);
    // A spontaneous show comes from the window system, for example a restored window. It asks for
    // nothing again.
    if (event->spontaneous()) // the window came back, not the owner to the tab
        return;
    const bool first = !m_shown;
    m_shown = true;
    // Back on the tab, the figures, the trend and the newest feedback are asked again, so that all
    // of them describe one moment: the figures on screen stay until the new ones arrive, and the
    // trend and the newest feedback are asked with them (what changed while the page was away, the
    // restaurant or figures on their way, is seen first, so nothing is asked for what it no longer
    // shows).
    if (!first) {
        // The first show asks for nothing extra, because render's first pass starts every request.
        // On a return, the statistics are reloaded, and the flag makes render reload the trend and
        // the recent feedback with them.
        m_askSectionsAgain = true;
        container().invalidate(dashboardNotifierProvider);
    }
    render();
}

void DashboardPage::hideEvent(QHideEvent *event)
{
    PScreen::hideEvent(event);
    // Leaving the tab lets the biggest issue go: a theme request still running is cancelled.
    if (!event->spontaneous())
        m_issue->clear();
}

void DashboardPage::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    // A change of width class needs a full render, because renderStats calls arrange. Within the
    // same class, only the metric cards' direction can change.
    if (m_arrangedWide != PWindowWidth::isWide(this))
        render();
    else
        arrangeMetrics();
}

void DashboardPage::showPart(QWidget *part)
{
    // A part that is already current is not set again.
    if (m_stack->currentWidget() != part)
        m_stack->setCurrentWidget(part);
}

void DashboardPage::render()
{
    watcher().beginRender();
    const bool wide = PWindowWidth::isWide(this);
    m_appBar->setTitle(PDashboardStrings::tr(PDashboardStrings::dashboardTitle, this));

    using RestaurantState = AsyncValue<std::optional<RestaurantModel>>;
    const RestaurantState restaurant = watcher().watch(restaurantNotifierProvider);
    // While the restaurant is loading, the app bar is hidden and only the spinner shows.
    if (restaurant.isLoading()) {
        m_appBar->hide();
        showPart(m_loading);
        return;
    }
    if (restaurant.hasError()) {
        m_appBar->hide();
        m_restaurantError->setTitle(PDashboardStrings::tr(PDashboardStrings::couldNotLoadRestaurant, this));
        m_restaurantError->setMessage(
            PAppError::readMessage(restaurant.error(), PGeneralStrings::tr(PGeneralStrings::tryAgainInMoment, this)));
        showPart(m_restaurantError);
        return;
    }
    // Without a restaurant, the page forgets the last one. The next restaurant then counts as a
    // first load in the check below.
    if (!restaurant.value()->has_value()) {
        m_appBar->hide();
        m_restaurantId.reset();
        showPart(m_blank);
        return;
    }
    const QString restaurantId = (*restaurant.value())->id();
    // The app bar shows only on narrow pages; wide pages show the title in the header instead.
    m_appBar->setVisible(!wide);

    const AsyncValue<DashboardStats> stats = watcher().watch(dashboardNotifierProvider);
    // An error replaces the page only once loading has settled. During a retry that follows an
    // error, the page shows the previous figures if there are any, and the spinner if there are
    // none.
    if (stats.hasError() && !stats.isLoading()) {
        m_statsError->setTitle(PDashboardStrings::tr(PDashboardStrings::couldNotLoadDashboard, this));
        m_statsError->setMessage(
            PAppError::readMessage(stats.error(), PGeneralStrings::tr(PGeneralStrings::tryAgainInMoment, this)));
        showPart(m_statsError);
        return;
    }
    if (!stats.hasValue()) {
        // The trend and the newest feedback do not wait for the page's first figures: they are asked
        // for beside them, and the figures, when they come, ask for nothing more. A page out of
        // sight asks nothing (the period lives in the statistics' notifier).
        if (!m_restaurantId && !watcher().isSuspended()) {
            m_trend->setRequest(DashboardTrendRequest{restaurantId, container().notifier(dashboardNotifierProvider).period()});
            m_recent->setRestaurant(restaurantId);
        }
        showPart(m_loading);
        return;
    }
    // The sections' requests are noted before renderStats. Comparing them afterwards shows whether
    // renderStats has just asked for something new.
    const std::optional<DashboardTrendRequest> shownTrend = m_trend->request();
    const std::optional<QString> shownRestaurant = m_recent->restaurant();
    renderStats(restaurantId, *stats.value(), wide);
    // Figures that arrived after a reload, or the figures shown on the return to the tab, bring the
    // trend and the newest feedback anew; a request the sections had not shown yet (a new period or
    // restaurant) has just been asked.
    if (stats.isLoading()) {
        m_askSectionsAgain = true;
    } else if (m_askSectionsAgain) {
        m_askSectionsAgain = false;
        // The sections are reloaded only if their request is unchanged. For example, after a
        // switch from weekly to monthly, the monthly trend is a new request that is already being
        // fetched, so nothing is invalidated.
        if (shownTrend == m_trend->request())
            container().invalidate(dashboardRatingTrendProvider(*shownTrend));
        if (shownRestaurant == restaurantId)
            container().invalidate(dashboardRecentFeedbacksProvider(restaurantId));
    }
    showPart(m_scroll);
}

void DashboardPage::renderStats(const QString &restaurantId, const DashboardStats &stats, bool wide)
{
    // The rows are arranged before anything is filled in, so the cards get their compact flag and
    // places for the current width.
    arrange(wide);
    m_restaurantId = restaurantId;
    const DashboardPeriod shown = stats.period;

    m_titleBox->setVisible(wide);
    m_title->setText(PDashboardStrings::tr(PDashboardStrings::dashboardOverviewTitle, this));
    const QColor primary = PColors::primary(this);
    QColor soft = primary;
    soft.setAlphaF(0.12f);
    // The chips are the feed's period filter for the dashboard: a screen reader names their group
    // as it names the feed's period section.
    // (Set only when it differs: Qt tells every setting to assistive technology as a new name.)
    if (const QString period = PFeedbackStrings::tr(PFeedbackStrings::filterSectionPeriod, this);
        m_periodChoices->accessibleName() != period)
        m_periodChoices->setAccessibleName(period);
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        PChip *chip = m_chips.at(i);
        chip->setText(PDashboardTexts::periodLabel(this, periods[size_t(i)]));
        // The chosen chip follows the period of the figures shown, not the period that was last
        // clicked.
        if (periods[size_t(i)] == shown)
            m_periodChoices->setChosen(chip);
        chip->setSelectedBackground(soft);
        chip->setSelectedLabelColor(primary);
        chip->setSelectedLabelWeight(700);
        chip->setLabelColor(PColors::textSecondary(this));
        // The border is read in the same pass as setChosen, so a checked chip has no border and
        // every other chip shows the border colour.
        chip->setBorderColor(chip->isChecked() ? Qt::transparent : PColors::border(this));
    }
    m_refresh->setText(PGeneralStrings::tr(PGeneralStrings::refresh, this));
    m_refresh->setIcon(PAppIcons::icon(PAppIcons::Kind::Refresh, 16, primary, devicePixelRatioF()));

    const bool compact = !wide;
    m_total->setContent(PDashboardStrings::tr(PDashboardStrings::totalFeedbackMetric, this),
                        QString::number(stats.totalFeedbacks), primary,
                        PDashboardStrings::tr(PDashboardStrings::acrossSelectedPeriod, this), compact);
    m_average->setContent(PDashboardStrings::tr(PDashboardStrings::averageRatingMetric, this), stats.averageRatingText(),
                          QColor(0xFFF4B400), PDashboardStrings::tr(PDashboardStrings::outOfFiveStars, this), compact);
    // The issue card skips statistics that are unchanged for the same restaurant on its own.
    m_issue->setStats(restaurantId, stats);
    m_trend->setRequest(DashboardTrendRequest{restaurantId, shown});
    // Watching the view mode makes a change of mode render the page again.
    const DashboardCategoryViewMode mode = watcher().watch(dashboardCategoryViewModeProvider);
    m_categories->setContent(stats, mode);
    m_recent->setRestaurant(restaurantId);
}

// Unlike the refresh button, this awaits the refresh through runAction. runAction gets a fallback
// message for failures and a label for the failure.
QCoro::Task<void> DashboardPage::refreshDashboard()
{
    POwnerAction::starts();
    auto refreshing = container().notifier(dashboardNotifierProvider).refresh();
    auto run = runAction(std::move(refreshing),
                         PScreenAction::readMessageOr(PDashboardStrings::tr(PDashboardStrings::couldNotLoadDashboard, this)),
                         u"DashboardPage.refreshDashboard failed"_s);
    co_await std::move(run);
}
