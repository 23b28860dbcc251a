#pragma once

#include "app/features/dashboard/domain/dashboard_period.h"
#include "app/features/feedback/domain/feedback_category.h"
#include "app/features/feedback/domain/feedback_model.h"
#include "platform/time/utc_timestamp.h"

#include <QList>
#include <QString>

// One guest quote that shows what guests say about a category's problem.
struct IssueEvidence
{
    QString feedbackId;
    QString quote; // at most 180 UTF-16 units, then "…"
    int rating = 0;
    // The category analysis's confidence (not clamped); without an analysis 0.9 for a negative tag.
    double confidence = 0.0;
    FeedbackPolarity polarity = FeedbackPolarity::negative;
    PUtcTimestamp createdAt;

    bool operator==(const IssueEvidence &other) const = default;
};

// A category as guests ticked it.
struct GuestTagCategoryStat
{
    FeedbackCategory category = FeedbackCategory::food;
    qint64 positiveCount = 0;    // feedbacks with the category among their tags
    qint64 negativeCount = 0;    // feedbacks with the category among their negative tags
    qint64 totalCount = 0;       // both together
    double sharePercentage = 0;  // totalCount of all tag mentions, in per cent
    double positivePercentage = 0;

    bool operator==(const GuestTagCategoryStat &other) const = default;
};

// A category as guests ticked it and the AI read it in the comments, weighted by the AI's confidence.
struct ExpandedCategoryStat
{
    FeedbackCategory category = FeedbackCategory::food;
    qint64 positiveTagCount = 0;
    qint64 negativeTagCount = 0;
    qint64 aiMentionCount = 0;
    qint64 aiOnlyCount = 0;  // AI mentions of feedbacks that did not tag the category
    qint64 mentionCount = 0; // feedbacks with any signal for the category
    double positiveWeight = 0;
    double negativeWeight = 0;
    double score = 0; // positive weight of all weight, in per cent
    qint64 issueCount = 0;
    double averageIssueRating = 0;
    double averageOtherRating = 0;
    QList<IssueEvidence> topEvidences; // at most five, best first

    bool operator==(const ExpandedCategoryStat &other) const = default;
};

// The dashboard's figures of one period, computed from its feedback. An immutable value.
class DashboardStats
{
public:
    DashboardStats() = default;

    // The statistics of the feedbacks; the result does not depend on their order (but for
    // evidences that tie on confidence and time). No feedback gives empty(period).
    static DashboardStats fromFeedbacks(const QList<FeedbackModel> &feedbacks, DashboardPeriod period);
    // Every figure zero, the five categories in each row list, no top rows.
    static DashboardStats empty(DashboardPeriod period);

    qint64 totalFeedbacks = 0;
    double averageRating = 0;
    qint64 taggedFeedbacks = 0;
    double taggedPercentage = 0;
    qint64 tagMentions = 0;
    QList<GuestTagCategoryStat> guestTagStats;  // five, in category order
    QList<GuestTagCategoryStat> topGuestTags;   // at most two
    QList<ExpandedCategoryStat> expandedStats;  // five, in category order
    QList<ExpandedCategoryStat> strongestCategories; // at most two
    QList<ExpandedCategoryStat> weakestCategories;   // at most two; the first is the biggest issue
    DashboardPeriod period = DashboardPeriod::weekly; // the period summarised

    // The average rating with one decimal ("4.4" for 87 / 20), rounded from the integer rating
    // sum with halves away from zero; "0.0" without feedback.
    QString averageRatingText() const;

    bool operator==(const DashboardStats &other) const = default;
};

namespace DashboardEvidence {
// The quote cut to 180 UTF-16 units plus "…" when longer; a cut never splits a surrogate pair (the
// pair's first half goes too).
QString clampQuote(const QString &quote);
// What two quotes must share to count as one: lower-cased, every letter and digit and the blank
// kept (anything else deleted), runs of blanks made one, trimmed.
QString normalizeQuoteKey(const QString &quote);
} // namespace DashboardEvidence

// `numerator` / `denominator` rounded to a whole number, halves away from zero; 0 for a zero denominator.
qint64 dashboardRoundedRatio(qint64 numerator, qint64 denominator);
