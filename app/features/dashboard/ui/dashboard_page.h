#pragma once

#include "app/features/dashboard/domain/dashboard_stats.h"
#include "app/ui/widgets/screen.h"

#include <QList>
#include <QString>

#include <optional>

class BiggestIssueCard;
class CategoryOverviewCard;
class DashboardUpdateBanner;
class OverviewCard;
class PBrandedAppBar;
class PChip;
class PChoiceGroup;
class PErrorState;
class PNavigation;
class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class RatingTrendSection;
class RecentFeedbacksSection;

// The home section ("/"): for the current restaurant and the selected period, the figures, the
// biggest issue, the rating trend, the category overview and the newest feedback. Wide windows
// (960 px and more) show the title in the header; narrow ones the branded app bar. A new period or
// a refresh keeps the figures on screen until the new ones arrive; a new restaurant starts from
// the progress circle. Back on the tab, the figures are asked again (the old ones stay until the
// new arrive), and the trend and the newest feedback with them; leaving the tab cancels a biggest
// issue request still running.
//
// Object names: "dashboardPage", "dashboardLoading", "dashboardRestaurantError", "dashboardError",
// "dashboardContent", "dashboardOverviewTitle", "dashboardPeriodChip" (property "period"),
// "dashboardRefreshButton", "dashboardTotalCard", "dashboardAverageCard".
class DashboardPage : public PScreen
{
    Q_OBJECT

public:
    DashboardPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
    ~DashboardPage() override;

    void render() override;
    // What the refresh gesture does: rebuilds the statistics; a failure is reported and shown as a
    // toast.
    QCoro::Task<void> refreshDashboard();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildContent();
    void arrange(bool wide);
    void arrangeMetrics();
    void renderStats(const QString &restaurantId, const DashboardStats &stats, bool wide);
    void showPart(QWidget *part);

    PNavigation &m_navigation;
    bool m_shown = false;
    std::optional<bool> m_arrangedWide;
    std::optional<QString> m_restaurantId;
    // The trend and the newest feedback are asked again with the next figures shown.
    bool m_askSectionsAgain = false;

    PBrandedAppBar *m_appBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_blank = nullptr;
    PErrorState *m_restaurantError = nullptr;
    PErrorState *m_statsError = nullptr;
    QScrollArea *m_scroll = nullptr;

    QWidget *m_content = nullptr;
    QWidget *m_titleBox = nullptr;
    QLabel *m_title = nullptr;
    // The period chips, one of them chosen.
    PChoiceGroup *m_periodChoices = nullptr;
    QList<PChip *> m_chips;
    QPushButton *m_refresh = nullptr;
    DashboardUpdateBanner *m_banner = nullptr;
    QWidget *m_hero = nullptr;
    QBoxLayout *m_heroLayout = nullptr;
    QWidget *m_metrics = nullptr;
    QBoxLayout *m_metricsLayout = nullptr;
    OverviewCard *m_total = nullptr;
    OverviewCard *m_average = nullptr;
    BiggestIssueCard *m_issue = nullptr;
    QWidget *m_insights = nullptr;
    QBoxLayout *m_insightsLayout = nullptr;
    RatingTrendSection *m_trend = nullptr;
    CategoryOverviewCard *m_categories = nullptr;
    RecentFeedbacksSection *m_recent = nullptr;
    QBoxLayout *m_contentLayout = nullptr;
};
