#pragma once

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

// The guest-feedback categories, in their fixed order of display. Every list of categories in the
// feedback and dashboard areas follows this order.
enum class FeedbackCategory { food, drinks, service, atmosphere, value };

// An AI verdict on one category; `none` stands for anything that is not one of the three wire ids.
enum class FeedbackPolarity { positive, negative, mixed, none };

namespace FeedbackCategoryX {
// The five categories in their fixed order.
const std::array<FeedbackCategory, 5> &all();
// "food", "drinks", "service", "atmosphere", "value" (exact, case-sensitive); anything else: none.
std::optional<FeedbackCategory> fromId(const QString &id);
// As above; a value that is not text gives none.
std::optional<FeedbackCategory> fromId(const QJsonValue &value);
QString id(FeedbackCategory category);
// "FeedbackCategory.food", for log lines.
QString toText(FeedbackCategory category);
} // namespace FeedbackCategoryX

namespace FeedbackPolarityX {
// "positive", "negative", "mixed" (exact); anything else: none.
FeedbackPolarity fromId(const QString &id);
// "FeedbackPolarity.none", for log lines.
QString toText(FeedbackPolarity polarity);
} // namespace FeedbackPolarityX
