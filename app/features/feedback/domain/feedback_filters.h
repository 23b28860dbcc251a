#pragma once

#include <QString>

#include <functional>
#include <optional>

// The guest-feedback categories, in their order of display.
enum class FeedbackCategory { food, drinks, service, atmosphere, value };

namespace FeedbackCategoryX {
// "food", "drinks", "service", "atmosphere", "value" (exact, case-sensitive); anything else: none.
std::optional<FeedbackCategory> fromId(const QString &id);
QString id(FeedbackCategory category);
} // namespace FeedbackCategoryX

// The feed's sentiment filter as links name it.
enum class FeedbackPolarityFilter { all, positiveOnly, neutralOnly, negativeOnly, issueEvidence };

// The feed's period filter as links name it.
enum class FeedbackPeriodFilter { all, last24h, last7Days, last30Days };

// Link values: "positive", "neutral", "negative", "issues"; any other value is all.
FeedbackPolarityFilter feedbackPolarityFilterFromLink(const QString &value);
// Link values: "24h", "7d", "30d"; any other value is all.
FeedbackPeriodFilter feedbackPeriodFilterFromLink(const QString &value);

// What a feed link ("/feedback?id=…&category=…&polarity=…&period=…") asks for. A parameter that
// is absent gives none, so the feed keeps its own filter; an unknown category gives none too.
struct FeedbackFeedLink
{
    std::optional<QString> selectedFeedbackId;
    std::optional<FeedbackCategory> category;
    std::optional<FeedbackPolarityFilter> polarity;
    std::optional<FeedbackPeriodFilter> period;

    // `parameter` answers the decoded value of a query parameter, or none when it is absent.
    static FeedbackFeedLink fromQuery(const std::function<std::optional<QString>(const QString &name)> &parameter);

    bool operator==(const FeedbackFeedLink &other) const = default;
};
