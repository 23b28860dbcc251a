#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "platform/state/state.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

// The signed-in owner's restaurants. Empty at once whenever the authentication state is not
// authenticated; otherwise loaded from the backend under the bootstrap time-out. Creating,
// renaming and deleting patch the loaded list locally; the list is never reloaded for them.
class RestaurantListNotifier : public AsyncNotifier<QList<RestaurantModel>>
{
public:
    static constexpr std::chrono::milliseconds defaultBootstrapTimeout{15000};

    QCoro::Task<QList<RestaurantModel>> build() override;

    // Creates the restaurant and appends it to the current list (to an empty one when no list is
    // loaded). Failures propagate and leave the state as it was.
    QCoro::Task<RestaurantModel> create(QString name);
    // Writes the fields and replaces every entry with the id by the stored row, in place.
    QCoro::Task<RestaurantModel> updateRestaurant(QString id, QJsonObject fields);
    // Deletes the restaurant and drops every entry with the id. The selection is left to the caller.
    QCoro::Task<void> delete_(QString id);

    // The time-out the list load runs under: the configured one, or 15 s when it is zero or less.
    static std::chrono::milliseconds effectiveBootstrapTimeout(std::chrono::milliseconds configured);

private:
    // The loaded list, or an empty one when the state holds none.
    QList<RestaurantModel> currentList() const;
};
