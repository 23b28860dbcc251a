#pragma once

#include "app/features/dashboard/domain/dashboard_period.h"
#include "app/features/dashboard/domain/dashboard_stats.h"
#include "platform/state/state.h"

#include <QCoro/QCoroTask>

// The statistics of the current restaurant for the selected period. The period starts at weekly
// and lives with the notifier, so it survives every rebuild: changePeriod and refresh invalidate
// the notifier (the old statistics stay readable while the new ones load); a change of restaurant
// starts from plain loading. Without a current restaurant (also while it loads or after it failed)
// the statistics are empty and nothing is asked of the backend.
class DashboardNotifier : public AsyncNotifier<DashboardStats>
{
public:
    QCoro::Task<DashboardStats> build() override;

    DashboardPeriod period() const { return m_period; }
    // Selects the period and rebuilds, also when it is the selected one.
    void changePeriod(DashboardPeriod period);
    // Rebuilds; completes at once, without waiting for the new statistics.
    QCoro::Task<void> refresh();

private:
    DashboardPeriod m_period = DashboardPeriod::weekly;
};

// Which view of the categories the dashboard shows.
enum class DashboardCategoryViewMode { direct, expanded };

namespace DashboardCategoryViewModeX {
QString toText(DashboardCategoryViewMode mode); // "DashboardCategoryViewMode.expanded"
}

// The category view; starts expanded, changed only by the page, kept for the run.
class DashboardCategoryViewModeNotifier : public Notifier<DashboardCategoryViewMode>
{
public:
    DashboardCategoryViewMode build() override { return DashboardCategoryViewMode::expanded; }
    void select(DashboardCategoryViewMode mode) { setState(mode); }
};
