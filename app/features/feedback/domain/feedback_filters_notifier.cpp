/*
 * Holds the feed's filter state and replaces it through copyWith on each setter, logging every
 * change. build subscribes to the selected restaurant id so that a switch to another restaurant
 * clears the table filter. m_building marks the immediate listener call made during build, which
 * only records the id, so the first id seen never clears anything.
 */
#include "app/features/feedback/domain/feedback_filters_notifier.h"

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"

using namespace Qt::StringLiterals;

FeedbackFiltersState FeedbackFiltersNotifier::build()
{
    m_building = true;
    // The trailing true triggers an immediate call with the current value. Loading and error
    // values are ignored, as is a data value without an id, so deselecting a restaurant neither
    // records anything nor clears the table.
    ref().listen(
        selectedRestaurantIdProvider,
        [this](const AsyncValue<std::optional<QString>> &next) {
            if (next.kind() == AsyncValue<std::optional<QString>>::Kind::Data && next.value()->has_value())
                onSelectedRestaurantId(*next.value());
        },
        true);
    m_building = false;
    return FeedbackFiltersState();
}

void FeedbackFiltersNotifier::onSelectedRestaurantId(const std::optional<QString> &id)
{
    // The old id is kept before the overwrite so the change test compares against it.
    const std::optional<QString> previous = m_lastSelectedRestaurantId;
    m_lastSelectedRestaurantId = id;
    // The immediate call during build has no state to change yet.
    if (m_building || !previous || previous == id || !state().tableId)
        return;
    // Reached only when a known id changes to a different one while a table filter is set; e.g.
    // switching from restaurant A to B with table t1 selected clears t1 and keeps the other four
    // filters.
    ref().read(loggerProvider)->d(u"FeedbackFiltersNotifier: restaurant changed from %1 to %2, table filter cleared"_s
                                      .arg(*previous, id.value_or(QString())));
    setState(state().copyWith({.clearTableId = true}));
}

void FeedbackFiltersNotifier::setPeriod(FeedbackPeriodScope period)
{
    ref().read(loggerProvider)->d(u"FeedbackFiltersNotifier.setPeriod: "_s + FeedbackPeriodScopeX::toText(period));
    setState(state().copyWith({.period = period}));
}

void FeedbackFiltersNotifier::setRating(FeedbackRatingScope rating)
{
    ref().read(loggerProvider)->d(u"FeedbackFiltersNotifier.setRating: "_s + FeedbackRatingScopeX::toText(rating));
    setState(state().copyWith({.rating = rating}));
}

void FeedbackFiltersNotifier::setCategory(FeedbackFilter category)
{
    ref().read(loggerProvider)->d(u"FeedbackFiltersNotifier.setCategory: "_s + FeedbackFilterX::toText(category));
    setState(state().copyWith({.category = category}));
}

void FeedbackFiltersNotifier::setPolarity(FeedbackPolarityScope polarity)
{
    ref().read(loggerProvider)->d(u"FeedbackFiltersNotifier.setPolarity: "_s + FeedbackPolarityScopeX::toText(polarity));
    setState(state().copyWith({.polarity = polarity}));
}

void FeedbackFiltersNotifier::setTableId(const std::optional<QString> &tableId)
{
    ref().read(loggerProvider)->d(u"FeedbackFiltersNotifier.setTableId: "_s + tableId.value_or(u"null"_s));
    // A missing id goes through clearTableId because an unset tableId in Changes means "keep the
    // current one".
    if (tableId)
        setState(state().copyWith({.tableId = tableId}));
    else
        setState(state().copyWith({.clearTableId = true}));
}

FeedbackFiltersApplyResult FeedbackFiltersNotifier::applyPreset(const FeedbackFiltersState &filters,
                                                                const QList<TableModel> &tables, bool tablesLoaded)
{
    FeedbackFiltersApplyResult result;
    FeedbackFiltersState next = filters;
    // While the tables have not loaded, an unknown table cannot be told from a valid one, so it is
    // kept.
    if (filters.tableId && tablesLoaded) {
        const bool exists = std::any_of(tables.cbegin(), tables.cend(),
                                        [&filters](const TableModel &table) { return table.id() == *filters.tableId; });
        if (!exists) {
            next = filters.copyWith({.clearTableId = true});
            result.droppedTable = true;
        }
    }
    // Logs the state actually set, after any table was dropped.
    ref().read(loggerProvider)->d(u"FeedbackFiltersNotifier.applyPreset: "_s + next.toText());
    setState(next);
    return result;
}
