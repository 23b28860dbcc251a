#pragma once

#include "app/features/feedback/domain/feedback_category.h"
#include "platform/time/utc_timestamp.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// ---- the feed's filters -------------------------------------------------------------------------

// Category filter: each value but `all` stands for the FeedbackCategory of the same name.
enum class FeedbackFilter { all, food, drinks, service, atmosphere, value };
// Sentiment filter; its value name is what the feed function receives.
enum class FeedbackPolarityScope { all, positiveOnly, neutralOnly, negativeOnly, issueEvidence };
// Star filter: oneStar to fiveStars stand for ratings 1 to 5.
enum class FeedbackRatingScope { all, oneStar, twoStars, threeStars, fourStars, fiveStars };
// A period of feedback, counted back from now in exact seconds: the feed's period filter, and the one
// period type of the application. Links name it FeedbackPeriodFilter, and the dashboard summarises
// the same four periods under names of its own (DashboardPeriod), so a period goes from the
// dashboard to the feed as it is.
enum class FeedbackPeriodScope {
    all,
    last24h,
    last7Days,
    last30Days,
    // The dashboard's names of the same periods.
    allTime = all,
    daily = last24h,
    weekly = last7Days,
    monthly = last30Days,
};

namespace FeedbackFilterX {
QString name(FeedbackFilter filter); // "all", "food", …
std::optional<FeedbackFilter> fromName(const QString &name);
std::optional<FeedbackCategory> category(FeedbackFilter filter); // none for `all`
FeedbackFilter fromCategory(FeedbackCategory category);
QString toText(FeedbackFilter filter); // "FeedbackFilter.food"
} // namespace FeedbackFilterX

namespace FeedbackPolarityScopeX {
QString name(FeedbackPolarityScope scope); // "all", "positiveOnly", …
std::optional<FeedbackPolarityScope> fromName(const QString &name);
QString toText(FeedbackPolarityScope scope);
} // namespace FeedbackPolarityScopeX

namespace FeedbackRatingScopeX {
QString name(FeedbackRatingScope scope); // "all", "oneStar", …
std::optional<FeedbackRatingScope> fromName(const QString &name);
std::optional<int> rating(FeedbackRatingScope scope); // 1 to 5; none for `all`
QString toText(FeedbackRatingScope scope);
} // namespace FeedbackRatingScopeX

namespace FeedbackPeriodScopeX {
QString name(FeedbackPeriodScope scope); // "all", "last24h", "last7Days", "last30Days"
std::optional<FeedbackPeriodScope> fromName(const QString &name);
// The first instant of the period ending `now`: none for `all`, else now minus 86 400, 604 800 or
// 2 592 000 seconds.
std::optional<PUtcTimestamp> rangeStart(FeedbackPeriodScope scope, PUtcTimestamp now);
QString toText(FeedbackPeriodScope scope);
} // namespace FeedbackPeriodScopeX

// The five filters of the feed. An immutable value; the default is "everything".
class FeedbackFiltersState
{
public:
    FeedbackFilter category = FeedbackFilter::all;
    FeedbackPolarityScope polarity = FeedbackPolarityScope::all;
    FeedbackRatingScope rating = FeedbackRatingScope::all;
    FeedbackPeriodScope period = FeedbackPeriodScope::all;
    std::optional<QString> tableId = std::nullopt;

    // What copyWith changes: every field given replaces the current one; clearTableId removes the
    // table filter and wins over a given tableId.
    struct Changes
    {
        std::optional<FeedbackFilter> category = std::nullopt;
        std::optional<FeedbackPolarityScope> polarity = std::nullopt;
        std::optional<FeedbackRatingScope> rating = std::nullopt;
        std::optional<FeedbackPeriodScope> period = std::nullopt;
        std::optional<QString> tableId = std::nullopt;
        bool clearTableId = false;
    };
    FeedbackFiltersState copyWith(const Changes &changes) const;

    // The "filters" object of a saved filter: "period", "rating", "tableId" (text or null),
    // "category", "polarity", each enumeration as its value name.
    QJsonObject toPresetJson() const;
    // Each enumeration key matched by exact value name (anything else gives `all`); "tableId" only
    // when it is a non-empty text.
    static FeedbackFiltersState fromPresetJson(const QJsonObject &json);

    // "category=FeedbackFilter.all polarity=… rating=… period=… tableId=…", for log lines.
    QString toText() const;

    bool operator==(const FeedbackFiltersState &other) const = default;
};

// What applying a saved filter did: droppedTable tells that its table no longer exists.
struct FeedbackFiltersApplyResult
{
    bool droppedTable = false;
    bool operator==(const FeedbackFiltersApplyResult &other) const = default;
};

// ---- links to the feed --------------------------------------------------------------------------

// The feed's sentiment filter as links name it; value i is FeedbackPolarityScope value i.
enum class FeedbackPolarityFilter { all, positiveOnly, neutralOnly, negativeOnly, issueEvidence };

// The feed's period filter as links name it: the period itself, with the link texts below.
using FeedbackPeriodFilter = FeedbackPeriodScope;

// Link values: "positive", "neutral", "negative", "issues"; any other value is all.
FeedbackPolarityFilter feedbackPolarityFilterFromLink(const QString &value);
// Link values: "24h", "7d", "30d"; none for any other value (FeedbackFeedLink::fromQuery reads it
// as all).
std::optional<FeedbackPeriodFilter> feedbackPeriodFilterFromLink(const QString &value);
// The link text of each value; none for all.
std::optional<QString> feedbackPolarityFilterLinkText(FeedbackPolarityFilter filter);
std::optional<QString> feedbackPeriodFilterLinkText(FeedbackPeriodFilter filter);

FeedbackPolarityScope feedbackPolarityScope(FeedbackPolarityFilter filter);

// What a feed link ("/feedback?id=…&category=…&polarity=…&period=…") asks for. A parameter that
// is absent gives none, so the feed keeps its own filter; an unknown category gives none too, an
// unknown polarity or period all.
struct FeedbackFeedLink
{
    std::optional<QString> selectedFeedbackId = std::nullopt;
    std::optional<FeedbackCategory> category = std::nullopt;
    std::optional<FeedbackPolarityFilter> polarity = std::nullopt;
    std::optional<FeedbackPeriodFilter> period = std::nullopt;

    // `parameter` answers the decoded value of a query parameter, or none when it is absent.
    static FeedbackFeedLink fromQuery(const std::function<std::optional<QString>(const QString &name)> &parameter);

    bool operator==(const FeedbackFeedLink &other) const = default;
};

// The location that opens the feed with these filters: "/feedback", followed by "?" and, in this
// order, "id" (when not empty), "category" (its id), "polarity" and "period" (their link texts, when
// not all), each key and value percent-encoded. Reading it back with FeedbackFeedLink::fromQuery
// gives the same link (an `all` polarity or period reads back as absent).
QString feedbackFeedLocation(const FeedbackFeedLink &link);
