#pragma once

#include "app/features/feedback/domain/feedback_category.h"
#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/feedback/domain/feedback_model.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "platform/time/utc_timestamp.h"

#include <QColor>
#include <QList>
#include <QString>

class QObject;

// How a guest marked a category: only praised, only criticised, or both.
enum class FeedbackBadgeTone { positive, negative, mixed };

// One category the guest marked, with how they marked it.
struct FeedbackCategoryBadge
{
    FeedbackCategory category = FeedbackCategory::food;
    FeedbackBadgeTone tone = FeedbackBadgeTone::positive;
    bool operator==(const FeedbackCategoryBadge &other) const = default;
};

// The rules by which the feedback screens turn models into texts and colours.
namespace PFeedbackTexts {

// The categories the guest marked, in the fixed category order, each once: in both tag lists
// mixed, only among the negative tags negative, else positive.
QList<FeedbackCategoryBadge> categoryBadges(const FeedbackModel &feedback);
// "+ ", "- " or "+/- " and the category's name.
QString badgeLabel(const QObject *context, const FeedbackCategoryBadge &badge);
// The tone's colour, the same in both themes.
QColor toneColor(FeedbackBadgeTone tone);
// The colour of an AI verdict in the given theme.
QColor polarityColor(FeedbackPolarity polarity, bool dark);

// A card pill: a guest badge (with its tone colour) or a neutral category the AI found.
struct CardPill
{
    QString label;
    QColor accent; // invalid for a neutral pill
};
// At most three: the guest badges first, then the categories only the AI marks as mentioned.
QList<CardPill> cardPills(const QObject *context, const FeedbackModel &feedback);

// The comment as a card shows it: over 120 UTF-16 units it is cut to 120 (119 when the 120th
// would split a surrogate pair) followed by "...".
QString commentPreview(const QString &comment);

// "{n}m ago", "{n}h ago", "{n}d ago" for up to a week (never below zero, so a clock running
// behind the backend shows "0m ago"), then the local date as day/month/year.
QString relativeAge(const QObject *context, const PUtcTimestamp &createdAt, const PUtcTimestamp &now);
// The confidence as a whole percentage, halves away from zero; 0 for values that are not finite.
int confidencePercent(double confidence);

// Chip labels of the filter panel.
QString periodLabel(const QObject *context, FeedbackPeriodScope period);
QString ratingLabel(const QObject *context, FeedbackRatingScope rating);
QString categoryFilterLabel(const QObject *context, FeedbackFilter category);
QString polarityScopeLabel(const QObject *context, FeedbackPolarityScope polarity);
// The labels of the active filters, in the panel's order; a table filter whose table is not in
// `tables` reads "Table unavailable" and still counts.
QStringList activeFilterLabels(const QObject *context, const FeedbackFiltersState &filters,
                               const QList<TableModel> &tables);

} // namespace PFeedbackTexts
