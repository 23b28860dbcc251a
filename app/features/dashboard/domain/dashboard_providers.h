#pragma once

#include "app/features/dashboard/data/dashboard_repository.h"
#include "app/features/dashboard/data/issue_theme_repository.h"
#include "app/features/dashboard/domain/dashboard_notifier.h"
#include "app/features/dashboard/domain/issue_theme.h"
#include "app/features/dashboard/domain/rating_trend_point.h"
#include "app/features/feedback/domain/feedback_model.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

#include <memory>

extern const Provider<std::shared_ptr<PDashboardRepository>> dashboardRepositoryProvider;
// The statistics of the current restaurant for the selected period.
extern const AsyncNotifierProvider<DashboardNotifier> dashboardNotifierProvider;
extern const NotifierProvider<DashboardCategoryViewModeNotifier> dashboardCategoryViewModeProvider;

extern const Provider<std::shared_ptr<PIssueThemeRepository>> issueThemeRepositoryProvider;
// One theme per request, fetched once while watched; going away cancels a request still running.
// Failures are retried on the container's schedule, except those a new try cannot change (too
// little evidence, client errors other than 408 and 429) and programming errors.
extern const FutureProviderFamily<IssueTheme, IssueThemeRequest> issueThemeNotifierProvider;
// Whether a failed theme request is tried again, and when: never for a failure a new try cannot
// change, else by the schedule below.
std::optional<std::chrono::milliseconds> issueThemeRetry(int retryCount, const std::exception_ptr &error);
// The schedule of theme retries; Retry::defaultSchedule unless a test shortens it (empty restores it).
void setIssueThemeRetrySchedule(RetryFunction schedule);

// What the dashboard's trend section shows: the ratings per day of a restaurant's period.
struct DashboardTrendRequest
{
    QString restaurantId;
    DashboardPeriod period = DashboardPeriod::weekly;

    bool operator==(const DashboardTrendRequest &other) const = default;
    bool operator<(const DashboardTrendRequest &other) const;
};

// Read when the dashboard shows them (the page invalidates them when it shows again or its
// statistics change; a reload keeps the old answer readable); no retries: a failure stays in
// its card. Dropped when no page watches them.
extern const FutureProviderFamily<QList<RatingTrendPoint>, DashboardTrendRequest> dashboardRatingTrendProvider;
// The five newest feedbacks of a restaurant, read into models as soon as they arrive (one row that
// does not read fails the request, never the screen).
extern const FutureProviderFamily<QList<FeedbackModel>, QString> dashboardRecentFeedbacksProvider;
