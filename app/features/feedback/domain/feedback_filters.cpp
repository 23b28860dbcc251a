#include "app/features/feedback/domain/feedback_filters.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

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

std::optional<FeedbackCategory> FeedbackCategoryX::fromId(const QString &id)
{
    for (const auto &[category, name] : categoryIds()) {
        if (name == id)
            return category;
    }
    return std::nullopt;
}

QString FeedbackCategoryX::id(FeedbackCategory category)
{
    for (const auto &[candidate, name] : categoryIds()) {
        if (candidate == category)
            return name;
    }
    return {};
}

FeedbackPolarityFilter feedbackPolarityFilterFromLink(const QString &value)
{
    if (value == u"positive")
        return FeedbackPolarityFilter::positiveOnly;
    if (value == u"neutral")
        return FeedbackPolarityFilter::neutralOnly;
    if (value == u"negative")
        return FeedbackPolarityFilter::negativeOnly;
    if (value == u"issues")
        return FeedbackPolarityFilter::issueEvidence;
    return FeedbackPolarityFilter::all;
}

FeedbackPeriodFilter feedbackPeriodFilterFromLink(const QString &value)
{
    if (value == u"24h")
        return FeedbackPeriodFilter::last24h;
    if (value == u"7d")
        return FeedbackPeriodFilter::last7Days;
    if (value == u"30d")
        return FeedbackPeriodFilter::last30Days;
    return FeedbackPeriodFilter::all;
}

FeedbackFeedLink FeedbackFeedLink::fromQuery(const std::function<std::optional<QString>(const QString &name)> &parameter)
{
    FeedbackFeedLink link;
    link.selectedFeedbackId = parameter(u"id"_s);
    if (const auto category = parameter(u"category"_s))
        link.category = FeedbackCategoryX::fromId(*category);
    if (const auto polarity = parameter(u"polarity"_s))
        link.polarity = feedbackPolarityFilterFromLink(*polarity);
    if (const auto period = parameter(u"period"_s))
        link.period = feedbackPeriodFilterFromLink(*period);
    return link;
}
