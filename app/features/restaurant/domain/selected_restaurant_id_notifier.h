#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Which restaurant the owner picked. The choice lives only in the column selected_restaurant_id of
// the user's settings row in the backend, so it outlasts sign-out. Rebuilt only when the
// authentication state changes; select() changes it otherwise.
class SelectedRestaurantIdNotifier : public AsyncNotifier<std::optional<QString>>
{
public:
    // What a build decides from the stored id and the loaded list.
    struct Resolution
    {
        std::optional<QString> id;
        // Whether `id` has to be written back to the settings row.
        bool persist = false;

        bool operator==(const Resolution &) const = default;
    };

    QCoro::Task<std::optional<QString>> build() override;

    // Shows the id at once, then writes it to the settings row. Does nothing without a signed-in
    // user. A failed write is logged and swallowed: the selection in memory stays.
    QCoro::Task<void> select(QString id);

    // The stored id when a restaurant of the list has it; else the first restaurant's id (to be
    // written back when it differs from the stored one); none for an empty list.
    static Resolution resolve(const std::optional<QString> &storedId, const QList<RestaurantModel> &restaurants);

private:
    // select() calls so far and the id of the latest: a build that was still loading when the
    // owner picked a restaurant gives that pick instead of what it loaded.
    quint64 m_selections = 0;
    QString m_lastSelection;
};
