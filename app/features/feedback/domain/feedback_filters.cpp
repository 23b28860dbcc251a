/*
 * Converts the feed's filter enumerations to and from their value names, their
 * "FeedbackFilter.food"-style log texts and the short texts used in feed links, and turns a filter
 * state into and out of a saved filter's JSON object. Every conversion goes through the name
 * arrays in the anonymous namespace, where position i holds the text of enumeration value i, so
 * nameOf and valueOf are inverse lookups by index. Links are read by FeedbackFeedLink::fromQuery
 * through a caller-supplied parameter lookup and written back by feedbackFeedLocation, which
 * percent-encodes each key and value.
 */
#include "app/features/feedback/domain/feedback_filters.h"

#include "app/utils/date_ranges.h"

#include <QJsonValue>
#include <QUrl>

#include <array>
#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The value names of an enumeration whose values count from 0 in declaration order.
template<typename E, size_t N>
QString nameOf(E value, const std::array<QString, N> &names)
{
    // The cast relies on the enumeration counting from 0; an index past the array, such as 7 for a
    // six-name array, gives an empty string instead of reading out of range.
    const auto index = static_cast<size_t>(value);
    return index < N ? names[index] : QString();
}

template<typename E, size_t N>
std::optional<E> valueOf(const QString &name, const std::array<QString, N> &names)
{
    // A linear scan in which the first match wins; the comparison is exact and case-sensitive, so
    // "Food" finds nothing and yields none.
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// The order must match the declaration order of FeedbackFilter: index 1, "food", is
// FeedbackFilter::food, and FeedbackFilterX::category also relies on this order.
const std::array<QString, 6> &filterNames()
{
    static const std::array<QString, 6> names{u"all"_s, u"food"_s, u"drinks"_s, u"service"_s, u"atmosphere"_s,
                                              u"value"_s};
    return names;
}

const std::array<QString, 5> &polarityScopeNames()
{
    static const std::array<QString, 5> names{u"all"_s, u"positiveOnly"_s, u"neutralOnly"_s, u"negativeOnly"_s,
                                              u"issueEvidence"_s};
    return names;
}

// Each index equals its star count: "threeStars" sits at 3, which FeedbackRatingScopeX::rating
// returns as the rating 3.
const std::array<QString, 6> &ratingScopeNames()
{
    static const std::array<QString, 6> names{u"all"_s, u"oneStar"_s, u"twoStars"_s, u"threeStars"_s,
                                              u"fourStars"_s, u"fiveStars"_s};
    return names;
}

const std::array<QString, 4> &periodScopeNames()
{
    static const std::array<QString, 4> names{u"all"_s, u"last24h"_s, u"last7Days"_s, u"last30Days"_s};
    return names;
}

// Index 0, the `all` value, has an empty text. The readers handle an empty value before the lookup
// and the writers skip `all`, so this empty entry is never read or written.
const std::array<QString, 5> &polarityLinkTexts()
{
    static const std::array<QString, 5> texts{QString(), u"positive"_s, u"neutral"_s, u"negative"_s, u"issues"_s};
    return texts;
}

const std::array<QString, 4> &periodLinkTexts()
{
    static const std::array<QString, 4> texts{QString(), u"24h"_s, u"7d"_s, u"30d"_s};
    return texts;
}

// An enumeration key of a preset object: its value when the text names one, else `all`.
template<typename E, size_t N>
E presetValue(const QJsonObject &json, const QString &key, const std::array<QString, N> &names)
{
    // A missing key, a null or a number falls back to value 0 (`all`), just as an unknown text
    // does; a malformed preset therefore never throws.
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return static_cast<E>(0);
    return valueOf<E>(value.toString(), names).value_or(static_cast<E>(0));
}

QString encoded(const QString &text)
{
    // Percent-encoding keeps a value from breaking the query structure: "a b&c" becomes
    // "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// ---- enumerations ---------------------------------------------------------------------------------

QString FeedbackFilterX::name(FeedbackFilter filter)
{
    return nameOf(filter, filterNames());
}

std::optional<FeedbackFilter> FeedbackFilterX::fromName(const QString &name)
{
    return valueOf<FeedbackFilter>(name, filterNames());
}

std::optional<FeedbackCategory> FeedbackFilterX::category(FeedbackFilter filter)
{
    if (filter == FeedbackFilter::all)
        return std::nullopt;
    // Relies on FeedbackCategory listing food through value from 0 in this same order: food (1)
    // maps to category 0. fromCategory below applies the inverse offset.
    return static_cast<FeedbackCategory>(static_cast<int>(filter) - 1);
}

FeedbackFilter FeedbackFilterX::fromCategory(FeedbackCategory category)
{
    return static_cast<FeedbackFilter>(static_cast<int>(category) + 1);
}

QString FeedbackFilterX::toText(FeedbackFilter filter)
{
    return u"FeedbackFilter."_s + name(filter);
}

QString FeedbackPolarityScopeX::name(FeedbackPolarityScope scope)
{
    return nameOf(scope, polarityScopeNames());
}

std::optional<FeedbackPolarityScope> FeedbackPolarityScopeX::fromName(const QString &name)
{
    return valueOf<FeedbackPolarityScope>(name, polarityScopeNames());
}

QString FeedbackPolarityScopeX::toText(FeedbackPolarityScope scope)
{
    return u"FeedbackPolarityScope."_s + name(scope);
}

QString FeedbackRatingScopeX::name(FeedbackRatingScope scope)
{
    return nameOf(scope, ratingScopeNames());
}

std::optional<FeedbackRatingScope> FeedbackRatingScopeX::fromName(const QString &name)
{
    return valueOf<FeedbackRatingScope>(name, ratingScopeNames());
}

std::optional<int> FeedbackRatingScopeX::rating(FeedbackRatingScope scope)
{
    if (scope == FeedbackRatingScope::all)
        return std::nullopt;
    // The numeric value of each scope equals its star count, e.g. fourStars (4) gives 4.
    return static_cast<int>(scope);
}

QString FeedbackRatingScopeX::toText(FeedbackRatingScope scope)
{
    return u"FeedbackRatingScope."_s + name(scope);
}

QString FeedbackPeriodScopeX::name(FeedbackPeriodScope scope)
{
    return nameOf(scope, periodScopeNames());
}

std::optional<FeedbackPeriodScope> FeedbackPeriodScopeX::fromName(const QString &name)
{
    return valueOf<FeedbackPeriodScope>(name, periodScopeNames());
}

std::optional<PUtcTimestamp> FeedbackPeriodScopeX::rangeStart(FeedbackPeriodScope scope, PUtcTimestamp now)
{
    using std::chrono::seconds;
    switch (scope) {
    case FeedbackPeriodScope::all:
        return std::nullopt;
    case FeedbackPeriodScope::last24h:
        return last24HoursStart(now);
    case FeedbackPeriodScope::last7Days:
        // 604 800 seconds is 7 × 86 400, exact days counted back from now.
        return now - seconds(604'800);
    case FeedbackPeriodScope::last30Days:
        // 2 592 000 seconds is 30 × 86 400; the count does not follow calendar months.
        return now - seconds(2'592'000);
    }
    // Reached only for a value outside the four cases, such as an integer cast to the enumeration.
    return std::nullopt;
}

QString FeedbackPeriodScopeX::toText(FeedbackPeriodScope scope)
{
    return u"FeedbackPeriodScope."_s + name(scope);
}

// ---- the filter state -----------------------------------------------------------------------------

FeedbackFiltersState FeedbackFiltersState::copyWith(const Changes &changes) const
{
    // Fields that the changes leave unset keep their current values.
    FeedbackFiltersState next = *this;
    if (changes.category)
        next.category = *changes.category;
    if (changes.polarity)
        next.polarity = *changes.polarity;
    if (changes.rating)
        next.rating = *changes.rating;
    if (changes.period)
        next.period = *changes.period;
    // clearTableId is checked first, so it wins even when a tableId is also given.
    if (changes.clearTableId)
        next.tableId.reset();
    else if (changes.tableId)
        next.tableId = changes.tableId;
    return next;
}

QJsonObject FeedbackFiltersState::toPresetJson() const
{
    return QJsonObject{{u"period"_s, FeedbackPeriodScopeX::name(period)},
                       {u"rating"_s, FeedbackRatingScopeX::name(rating)},
                       {u"tableId"_s, tableId ? QJsonValue(*tableId) : QJsonValue(QJsonValue::Null)},
                       {u"category"_s, FeedbackFilterX::name(category)},
                       {u"polarity"_s, FeedbackPolarityScopeX::name(polarity)}};
}

FeedbackFiltersState FeedbackFiltersState::fromPresetJson(const QJsonObject &json)
{
    FeedbackFiltersState state;
    state.period = presetValue<FeedbackPeriodScope>(json, u"period"_s, periodScopeNames());
    state.rating = presetValue<FeedbackRatingScope>(json, u"rating"_s, ratingScopeNames());
    state.category = presetValue<FeedbackFilter>(json, u"category"_s, filterNames());
    state.polarity = presetValue<FeedbackPolarityScope>(json, u"polarity"_s, polarityScopeNames());
    const QJsonValue tableId = json.value(u"tableId"_s);
    // An empty table id counts as no table, so reading it back and saving again writes null
    // instead of an empty text.
    if (tableId.isString() && !tableId.toString().isEmpty())
        state.tableId = tableId.toString();
    return state;
}

QString FeedbackFiltersState::toText() const
{
    // A state without a table prints "tableId=null".
    return u"category=%1 polarity=%2 rating=%3 period=%4 tableId=%5"_s.arg(
        FeedbackFilterX::toText(category), FeedbackPolarityScopeX::toText(polarity),
        FeedbackRatingScopeX::toText(rating), FeedbackPeriodScopeX::toText(period),
        tableId.value_or(u"null"_s));
}

// ---- links ----------------------------------------------------------------------------------------

FeedbackPolarityFilter feedbackPolarityFilterFromLink(const QString &value)
{
    // An empty or unknown value gives `all`, whereas the period reader below gives none.
    if (value.isEmpty())
        return FeedbackPolarityFilter::all;
    return valueOf<FeedbackPolarityFilter>(value, polarityLinkTexts()).value_or(FeedbackPolarityFilter::all);
}

std::optional<FeedbackPeriodFilter> feedbackPeriodFilterFromLink(const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    // The empty check is needed because the empty text at index 0 would otherwise match and give
    // `all` instead of none.
    return valueOf<FeedbackPeriodFilter>(value, periodLinkTexts());
}

std::optional<QString> feedbackPolarityFilterLinkText(FeedbackPolarityFilter filter)
{
    if (filter == FeedbackPolarityFilter::all)
        return std::nullopt;
    // Example: negativeOnly (index 3) gives "negative".
    return nameOf(filter, polarityLinkTexts());
}

std::optional<QString> feedbackPeriodFilterLinkText(FeedbackPeriodFilter filter)
{
    if (filter == FeedbackPeriodFilter::all)
        return std::nullopt;
    return nameOf(filter, periodLinkTexts());
}

FeedbackPolarityScope feedbackPolarityScope(FeedbackPolarityFilter filter)
{
    // Relies on both enumerations listing the same five values in the same order.
    return static_cast<FeedbackPolarityScope>(static_cast<int>(filter));
}

FeedbackFeedLink FeedbackFeedLink::fromQuery(const std::function<std::optional<QString>(const QString &name)> &parameter)
{
    FeedbackFeedLink link;
    link.selectedFeedbackId = parameter(u"id"_s);
    // An absent parameter leaves the field as none, so the feed keeps its own filter for it.
    if (const auto category = parameter(u"category"_s))
        link.category = FeedbackCategoryX::fromId(*category);
    if (const auto polarity = parameter(u"polarity"_s))
        link.polarity = feedbackPolarityFilterFromLink(*polarity);
    if (const auto period = parameter(u"period"_s))
        link.period = feedbackPeriodFilterFromLink(*period).value_or(FeedbackPeriodFilter::all);
    return link;
}

QString feedbackFeedLocation(const FeedbackFeedLink &link)
{
    QList<std::pair<QString, QString>> parameters;
    // An empty id is left out rather than written as "id=".
    if (link.selectedFeedbackId && !link.selectedFeedbackId->isEmpty())
        parameters.append({u"id"_s, *link.selectedFeedbackId});
    if (link.category)
        parameters.append({u"category"_s, FeedbackCategoryX::id(*link.category)});
    if (link.polarity) {
        if (const std::optional<QString> text = feedbackPolarityFilterLinkText(*link.polarity))
            parameters.append({u"polarity"_s, *text});
    }
    if (link.period) {
        if (const std::optional<QString> text = feedbackPeriodFilterLinkText(*link.period))
            parameters.append({u"period"_s, *text});
    }
    QString location = u"/feedback"_s;
    // Example: id "f1" with polarity negativeOnly and no category or period gives
    // "/feedback?id=f1&polarity=negative".
    for (qsizetype i = 0; i < parameters.size(); ++i)
        location += (i == 0 ? u'?' : u'&') + encoded(parameters[i].first) + u'=' + encoded(parameters[i].second);
    return location;
}
