#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "app/utils/parlivo_logger.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class PSupabaseDataSource;

// Lists, creates, renames and deletes the signed-in owner's restaurants in the backend table
// restaurants. Backend failures reach the caller unchanged; nothing is retried or reported here.
class PRestaurantRepository
{
public:
    PRestaurantRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger);
    ~PRestaurantRepository();

    PRestaurantRepository(const PRestaurantRepository &) = delete;
    PRestaurantRepository &operator=(const PRestaurantRepository &) = delete;

    // Every row the backend lets the signed-in user see, oldest first (rows without a creation
    // time last), in the backend's order otherwise. A row that does not parse fails the call.
    QCoro::Task<QList<RestaurantModel>> listRestaurants();

    // Inserts a restaurant owned by the current user with the name exactly as given and returns the
    // stored row. Without a signed-in user it fails with PGeneralException "Not authenticated"
    // before anything is sent.
    QCoro::Task<RestaurantModel> createRestaurant(QString name);

    // Writes exactly the given columns into the restaurant's row and returns the stored row.
    QCoro::Task<RestaurantModel> updateRestaurant(QString id, QJsonObject fields);

    // Deletes the restaurant with everything that belongs to it (backend function
    // delete_restaurant_with_billing_reconcile); its result is ignored.
    QCoro::Task<void> deleteRestaurant(QString id);

private:
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
};
