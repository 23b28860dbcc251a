/*
 * Converts feedback categories and AI polarities between enum values, the backend's text ids and
 * log text. One table of category ids serves both fromId and id, so the two stay inverse. all()
 * keeps its own array, listing the categories in the same order.
 */
#include "app/features/feedback/domain/feedback_category.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A function-local static, built once on first use and shared by every lookup.
const std::array<std::pair<FeedbackCategory, QString>, 5> &categoryIds()
{
    static const std::array<std::pair<FeedbackCategory, QString>, 5> ids{{
        {FeedbackCategory::food, u"food"_s},
        {FeedbackCategory::drinks, u"drinks"_s},
        {FeedbackCategory::service, u"service"_s},
        {FeedbackCategory::atmosphere, u"atmosphere"_s},
        {FeedbackCategory::value, u"value"_s},
    }};
    return ids;
}

} // namespace

const std::array<FeedbackCategory, 5> &FeedbackCategoryX::all()
{
    static const std::array<FeedbackCategory, 5> categories{FeedbackCategory::food, FeedbackCategory::drinks,
                                                            FeedbackCategory::service, FeedbackCategory::atmosphere,
                                                            FeedbackCategory::value};
    return categories;
}

std::optional<FeedbackCategory> FeedbackCategoryX::fromId(const QString &id)
{
    // Linear search over the five pairs; only an exact, case-sensitive match is accepted.
    for (const auto &[category, name] : categoryIds()) {
        if (name == id)
            return category;
    }
    return std::nullopt;
}

// A JSON null, number or any other non-string gives none without being converted to text.
std::optional<FeedbackCategory> FeedbackCategoryX::fromId(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return fromId(value.toString());
}

QString FeedbackCategoryX::id(FeedbackCategory category)
{
    for (const auto &[candidate, name] : categoryIds()) {
        if (candidate == category)
            return name;
    }
    // Reached only by a value outside the table, such as an integer cast to the enum; the result
    // is an empty string.
    return {};
}

QString FeedbackCategoryX::toText(FeedbackCategory category)
{
    // Example: FeedbackCategory::value gives "FeedbackCategory.value".
    return u"FeedbackCategory."_s + id(category);
}

// Case-sensitive: "Positive" or an empty string gives none.
FeedbackPolarity FeedbackPolarityX::fromId(const QString &id)
{
    if (id == u"positive")
        return FeedbackPolarity::positive;
    if (id == u"negative")
        return FeedbackPolarity::negative;
    if (id == u"mixed")
        return FeedbackPolarity::mixed;
    return FeedbackPolarity::none;
}

QString FeedbackPolarityX::toText(FeedbackPolarity polarity)
{
    switch (polarity) {
    case FeedbackPolarity::positive:
        return u"FeedbackPolarity.positive"_s;
    case FeedbackPolarity::negative:
        return u"FeedbackPolarity.negative"_s;
    case FeedbackPolarity::mixed:
        return u"FeedbackPolarity.mixed"_s;
    case FeedbackPolarity::none:
        // none, and any value outside the enum, falls through to the "none" text below.
        break;
    }
    return u"FeedbackPolarity.none"_s;
}
