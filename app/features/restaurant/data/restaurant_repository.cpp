/*
 * Turns restaurant queries into backend requests through the data source's shared client and
 * parses the returned rows into RestaurantModel values. Each method is a coroutine that takes its
 * arguments by value, so they live in the coroutine frame across suspension, and it fetches the
 * client and logger into locals before awaiting. Only deleteRestaurant goes through a backend
 * function instead of the table.
 */
#include "app/features/restaurant/data/restaurant_repository.h"

#include "app/data/supabase_data_source.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include <QJsonArray>

namespace {
// The table name shared by the list, insert and update queries.
const QString table = QStringLiteral("restaurants");
} // namespace

PRestaurantRepository::PRestaurantRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger)
    : m_supabase(std::move(supabase))
    , m_logger(std::move(logger))
{
}

PRestaurantRepository::~PRestaurantRepository() = default;

// The coroutines copy what they need before their first suspension and do not touch the
// repository after it.
QCoro::Task<QList<RestaurantModel>> PRestaurantRepository::listRestaurants()
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    const QJsonArray rows = co_await client->from(table)
                                .select(QStringLiteral("*"))
                                .order(QStringLiteral("created_at"), {.ascending = true, .nullsFirst = false})
                                .list();
    QList<RestaurantModel> restaurants;
    // Sized once for the row count; fromJson throws on a row that does not parse, and the partial
    // list is dropped with the failing call.
    restaurants.reserve(rows.size());
    for (const QJsonValue &row : rows)
        restaurants.append(RestaurantModel::fromJson(row.toObject()));
    logger->d(QStringLiteral("PRestaurantRepository.listRestaurants: %1 restaurants").arg(restaurants.size()));
    co_return restaurants;
}

QCoro::Task<RestaurantModel> PRestaurantRepository::createRestaurant(QString name)
{
    const ParlivoLoggerPtr logger = m_logger;
    logger->d(QStringLiteral("PRestaurantRepository.createRestaurant: name=") + name);
    // Checked before the first co_await, so with no signed-in user no request is built or sent.
    const std::optional<QString> userId = m_supabase->currentUserId();
    if (!userId) {
        logger->w(QStringLiteral("PRestaurantRepository.createRestaurant: no signed-in user"));
        throw PGeneralException(QStringLiteral("Not authenticated"));
    }
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    // The owner comes from the session, not from the caller.
    const QJsonObject values{{QStringLiteral("owner_id"), *userId}, {QStringLiteral("name"), name}};
    // select().single() reads back the inserted row as one object, so values filled in by the
    // backend, such as the id, reach the model.
    const QJsonObject row = co_await client->from(table).insert(values).select().single();
    const RestaurantModel restaurant = RestaurantModel::fromJson(row);
    logger->d(QStringLiteral("PRestaurantRepository.createRestaurant: id=") + restaurant.id());
    co_return restaurant;
}

QCoro::Task<RestaurantModel> PRestaurantRepository::updateRestaurant(QString id, QJsonObject fields)
{
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    const QJsonObject row =
        co_await client->from(table).update(fields).eq(QStringLiteral("id"), id).select().single();
    co_return RestaurantModel::fromJson(row);
}

QCoro::Task<void> PRestaurantRepository::deleteRestaurant(QString id)
{
    // m_logger is used directly here because this line runs before the first suspension.
    m_logger->d(QStringLiteral("PRestaurantRepository.deleteRestaurant: id=") + id);
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    const QJsonObject arguments{{QStringLiteral("p_restaurant_id"), id}};
    // The backend function is awaited for completion and errors, but its result is not read.
    co_await client->rpc(QStringLiteral("delete_restaurant_with_billing_reconcile"), arguments).execute();
}
