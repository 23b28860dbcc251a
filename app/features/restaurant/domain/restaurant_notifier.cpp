/*
 * Derives the current restaurant from two providers. build() watches the restaurant list and, when
 * the list is not empty, the selected id, then passes both to pick(). retry() invalidates the
 * failed providers so the container rebuilds the chain. create() goes through the list and
 * selection notifiers, then sets its own state so the new restaurant shows without waiting for a
 * rebuild.
 */
#include "app/features/restaurant/domain/restaurant_notifier.h"

#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/utils/app_error.h"

std::optional<RestaurantModel> RestaurantNotifier::pick(const QList<RestaurantModel> &restaurants,
                                                        const std::optional<QString> &selectedId)
{
    if (restaurants.isEmpty())
        return std::nullopt;
    if (selectedId) {
        for (const RestaurantModel &restaurant : restaurants) {
            if (restaurant.id() == *selectedId)
                return restaurant;
        }
    }
    // Reached with no selection or no match: ids a, b with selected id c give a.
    return restaurants.first();
}

QCoro::Task<std::optional<RestaurantModel>> RestaurantNotifier::build()
{
    const Ref ref = this->ref();
    ref.read(loggerProvider)->d(QStringLiteral("RestaurantNotifier.build"));
    const QList<RestaurantModel> restaurants = co_await ref.watchFuture(restaurantListProvider);
    // With no restaurants the build returns before the selection is awaited, so that provider is
    // not watched.
    if (restaurants.isEmpty())
        co_return std::nullopt;
    const std::optional<QString> selectedId = co_await ref.watchFuture(selectedRestaurantIdProvider);
    co_return pick(restaurants, selectedId);
}

void RestaurantNotifier::retry()
{
    const Ref ref = this->ref();
    ProviderContainer &container = ref.container();
    // The stored selection reads the list too; once its retries are spent on a failing list it
    // keeps that failure, and the restaurant would fail again with it.
    if (container.exists(selectedRestaurantIdProvider) && container.read(selectedRestaurantIdProvider).hasError())
        container.invalidate(selectedRestaurantIdProvider);
    container.invalidate(restaurantListProvider);
    // The current restaurant is invalidated too, since it has no automatic retry and would
    // otherwise keep its failure.
    container.invalidate(restaurantNotifierProvider);
}

void RestaurantNotifier::retryIfFailed()
{
    const AsyncValue<std::optional<RestaurantModel>> current = state();
    // A state that is loading again already has a rebuild under way, so no second retry is
    // started.
    if (current.hasError() && !current.isLoading())
        retry();
}

QCoro::Task<RestaurantModel> RestaurantNotifier::create(QString name)
{
    const auto hold = keepAlive();
    const Ref ref = this->ref();
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    logger->d(QStringLiteral("RestaurantNotifier.create: name=") + name);
    std::exception_ptr failure;
    try {
        const RestaurantModel created = co_await ref.notifier(restaurantListProvider).create(name);
        co_await ref.notifier(selectedRestaurantIdProvider).select(created.id());
        // The notifier may be unmounted while the awaits ran; state is set only while it is still
        // mounted, and the created restaurant is returned either way.
        if (mounted())
            setState(AsyncValue<std::optional<RestaurantModel>>::data(created));
        logger->d(QStringLiteral("RestaurantNotifier.create: done id=") + created.id());
        co_return created;
    } catch (...) {
        // The exception is kept and reported after the handler because co_await is not allowed
        // inside a catch block.
        failure = std::current_exception();
    }
    co_await PAppError::report(ref, failure, QString(), QStringLiteral("RestaurantNotifier.create failed"));
    std::rethrow_exception(failure);
}
