/*
 * Keeps the restaurant list as asynchronous state: build derives it from the authentication state
 * and the repository, and the write methods call the repository, then patch the list in memory.
 * Only authentication is watched; the logger, time-out and repository are read. Each write holds
 * the notifier's keep-alive across its backend call. It skips the patch when the notifier is no
 * longer mounted, while still returning or failing with the backend's result.
 */
#include "app/features/restaurant/domain/restaurant_list_notifier.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/features/restaurant/data/restaurant_repository_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "platform/async/async.h"

std::chrono::milliseconds RestaurantListNotifier::effectiveBootstrapTimeout(std::chrono::milliseconds configured)
{
    // For example 8000 ms stays 8000 ms, while 0 or -5 ms give the 15000 ms default.
    return configured.count() > 0 ? configured : defaultBootstrapTimeout;
}

QCoro::Task<QList<RestaurantModel>> RestaurantListNotifier::build()
{
    // Copied into the frame so it stays usable after the co_await below.
    const Ref ref = this->ref();
    const PAuthState auth = ref.watch(authNotifierProvider);
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    logger->d(QStringLiteral("RestaurantListNotifier.build: auth=") + toString(auth));
    // Any state other than authenticated yields an empty list with no request.
    if (auth != PAuthState::authenticated)
        co_return QList<RestaurantModel>();

    const std::chrono::milliseconds timeout = effectiveBootstrapTimeout(ref.read(restaurantBootstrapTimeoutProvider));
    const std::shared_ptr<PRestaurantRepository> repository = ref.read(restaurantRepositoryProvider);
    const QString message = QStringLiteral("Loading restaurants timed out");
    co_return co_await PAsync::withTimeout(repository->listRestaurants(), timeout, message);
}

QList<RestaurantModel> RestaurantListNotifier::currentList() const
{
    return state().value().value_or(QList<RestaurantModel>());
}

QCoro::Task<RestaurantModel> RestaurantListNotifier::create(QString name)
{
    const auto hold = keepAlive();
    const std::shared_ptr<PRestaurantRepository> repository = ref().read(restaurantRepositoryProvider);
    const RestaurantModel created = co_await repository->createRestaurant(name);
    if (mounted()) {
        // Read after the await, so entries that other writes added meanwhile are kept.
        QList<RestaurantModel> list = currentList();
        list.append(created);
        setState(AsyncValue<QList<RestaurantModel>>::data(std::move(list)));
    }
    co_return created;
}

QCoro::Task<RestaurantModel> RestaurantListNotifier::updateRestaurant(QString id, QJsonObject fields)
{
    const auto hold = keepAlive();
    const std::shared_ptr<PRestaurantRepository> repository = ref().read(restaurantRepositoryProvider);
    const RestaurantModel updated = co_await repository->updateRestaurant(id, std::move(fields));
    if (mounted()) {
        QList<RestaurantModel> list = currentList();
        // With no loaded list nothing matches, yet the state is still set to data, an empty list.
        for (RestaurantModel &entry : list) {
            if (entry.id() == id)
                entry = updated;
        }
        setState(AsyncValue<QList<RestaurantModel>>::data(std::move(list)));
    }
    co_return updated;
}

QCoro::Task<void> RestaurantListNotifier::delete_(QString id)
{
    const auto hold = keepAlive();
    const std::shared_ptr<PRestaurantRepository> repository = ref().read(restaurantRepositoryProvider);
    co_await repository->deleteRestaurant(id);
    if (mounted()) {
        QList<RestaurantModel> list = currentList();
        list.removeIf([&id](const RestaurantModel &entry) { return entry.id() == id; });
        setState(AsyncValue<QList<RestaurantModel>>::data(std::move(list)));
    }
}
