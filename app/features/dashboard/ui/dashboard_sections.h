#pragma once

#include "app/features/dashboard/domain/dashboard_notifier.h"
#include "app/features/dashboard/domain/dashboard_providers.h"
#include "app/features/dashboard/domain/dashboard_stats.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/widgets/screen.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class PNavigation;
class PSwitch;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class RatingTrendChart;

// A card of the dashboard: the theme's card frame.
class DashboardCard : public QFrame
{
    Q_OBJECT

public:
    explicit DashboardCard(QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column;
};

// One figure: its label and icon, the value and a caption in the figure's colour.
class OverviewCard : public DashboardCard
{
    Q_OBJECT

public:
    OverviewCard(PAppIcons::Kind icon, QWidget *parent = nullptr);
    void setContent(const QString &label, const QString &value, const QColor &color, const QString &caption, bool compact);
    QString value() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintIcon();

    PAppIcons::Kind m_iconKind;
    QColor m_color;
    QLabel *m_label;
    QLabel *m_icon;
    QLabel *m_value;
    QLabel *m_caption;
};

// A category's row: its name and percentage, the detail line and a bar filled to the percentage.
class BreakdownRow : public QWidget
{
    Q_OBJECT

public:
    BreakdownRow(const QString &label, double percentage, const QColor &color, const QString &detail,
                 QWidget *parent = nullptr);
    double percentage() const { return m_percentage; }
    QColor color() const { return m_color; }

private:
    double m_percentage;
    QColor m_color;
};

// The categories in the direct (guest ticks) or expanded (ticks and AI) view, with the switch
// between the two. Object names: "dashboardCategoryCard", "dashboardCategoryViewSwitch",
// "dashboardBreakdownRow", "dashboardCategoryEmpty".
class CategoryOverviewCard : public DashboardCard
{
    Q_OBJECT

public:
    explicit CategoryOverviewCard(QWidget *parent = nullptr);
    void setContent(const DashboardStats &stats, DashboardCategoryViewMode mode);
    QList<BreakdownRow *> rows() const { return m_rows; }

Q_SIGNALS:
    void modeChanged(DashboardCategoryViewMode mode);

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_direct;
    QLabel *m_expanded;
    PSwitch *m_switch;
    bool m_settingMode = false;
    QVBoxLayout *m_rowsColumn;
    QWidget *m_rowsBox = nullptr;
    QList<BreakdownRow *> m_rows;
};

// The rating trend of the restaurant's period: a loading card, the failure's text, a placeholder
// without points, or the chart. A new request for the same period keeps the chart until its answer
// arrives. Object names: "dashboardTrendSection", "dashboardTrendLoading", "dashboardTrendMessage".
class RatingTrendSection : public PScreen
{
    Q_OBJECT

public:
    explicit RatingTrendSection(ProviderContainer &container, QWidget *parent = nullptr);
    void setRequest(const DashboardTrendRequest &request);
    RatingTrendChart *chart() const { return m_chart; }
    const std::optional<DashboardTrendRequest> &request() const { return m_request; }
    void render() override;

private:
    std::optional<DashboardTrendRequest> m_request;
    DashboardCard *m_card;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_loading;
    QLabel *m_message;
    RatingTrendChart *m_chart;
};

// The five newest feedbacks; each opens it in the feed (wide windows) or on its own page.
// Nothing while they load or when there are none. Object names: "dashboardRecentSection",
// "dashboardRecentRow", "dashboardRecentMessage", "dashboardViewAllFeedback".
class RecentFeedbacksSection : public PScreen
{
    Q_OBJECT

public:
    RecentFeedbacksSection(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
    void setRestaurant(const std::optional<QString> &restaurantId);
    const std::optional<QString> &restaurant() const { return m_restaurantId; }
    void render() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void open(const QString &feedbackId);

    PNavigation &m_navigation;
    std::optional<QString> m_restaurantId;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QString m_shownKey;
    std::optional<bool> m_wide;
};
