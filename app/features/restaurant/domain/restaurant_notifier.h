#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The restaurant the application is showing: the selected one from the owner's list, the first one
// when the selection is missing or unknown, none without restaurants. Everything that belongs to a
// restaurant watches it and reloads when it changes.
class RestaurantNotifier : public AsyncNotifier<std::optional<RestaurantModel>>
{
public:
    QCoro::Task<std::optional<RestaurantModel>> build() override;

    // Creates a restaurant, adds it to the list, selects it and makes it the current restaurant. A
    // failure is reported ("RestaurantNotifier.create failed") and rethrown unchanged.
    QCoro::Task<RestaurantModel> create(QString name);

    // Loads the owner's restaurants again after a failure (what a "Try Again" asks for): the list,
    // the stored selection when it failed too, and the current restaurant from them.
    void retry();
    // retry() when the current restaurant failed; nothing otherwise. What the "Try Again" of a page
    // whose data waits for the restaurant asks for first: without it, that page would fail again
    // with the restaurant's old failure (no automatic retry loads the restaurant again).
    void retryIfFailed();

    // The first restaurant whose id is the selected one, else the first restaurant; none for an
    // empty list.
    static std::optional<RestaurantModel> pick(const QList<RestaurantModel> &restaurants,
                                               const std::optional<QString> &selectedId);
};
