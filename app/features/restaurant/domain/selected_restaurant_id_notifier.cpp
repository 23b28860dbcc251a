#include "app/features/restaurant/domain/selected_restaurant_id_notifier.h"

#include "app/features/authentication/data/authentication_repository.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/data/settings_repository.h"
#include "app/features/settings/data/settings_repository_providers.h"
#include "app/providers/core_providers.h"
#include "platform/async/alive_guard.h"
#include "platform/backend/auth_user.h"

#include <QJsonObject>

namespace {

const QString selectedColumn = QStringLiteral("selected_restaurant_id");

// The signed-in user's id, or none.
std::optional<QString> currentUserId(const Ref &ref)
{
    const std::optional<PAuthUser> user = ref.read(authenticationRepositoryProvider)->getCurrentUser();
    if (!user)
        return std::nullopt;
    return user->id;
}

} // namespace

SelectedRestaurantIdNotifier::Resolution
SelectedRestaurantIdNotifier::resolve(const std::optional<QString> &storedId, const QList<RestaurantModel> &restaurants)
{
    if (restaurants.isEmpty())
        return {};
    if (storedId) {
        for (const RestaurantModel &restaurant : restaurants) {
            if (restaurant.id() == *storedId)
                return {storedId, false};
        }
    }
    const QString first = restaurants.first().id();
    return {first, first != storedId};
}

QCoro::Task<std::optional<QString>> SelectedRestaurantIdNotifier::build()
{
    const Ref ref = this->ref();
    const PAuthState auth = ref.watch(authNotifierProvider);
    if (auth != PAuthState::authenticated)
        co_return std::nullopt;
    const std::optional<QString> userId = currentUserId(ref);
    if (!userId)
        co_return std::nullopt;

    const std::shared_ptr<PSettingsRepository> settings = ref.read(settingsRepositoryProvider);
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    const PAliveToken alive = aliveToken();
    const quint64 selectionsAtStart = m_selections;
    const std::optional<UserSettings> row = co_await settings->getUserSettings(*userId);
    const std::optional<QString> storedId = row ? row->selectedRestaurantId() : std::nullopt;

    const QList<RestaurantModel> restaurants = co_await ref.readFuture(restaurantListProvider);
    if (alive && m_selections != selectionsAtStart) {
        // The owner picked a restaurant meanwhile; that pick is already being stored.
        const std::optional<QString> picked = m_lastSelection;
        co_return picked;
    }
    const Resolution resolution = resolve(storedId, restaurants);
    if (resolution.persist) {
        QJsonObject fields;
        fields.insert(selectedColumn, *resolution.id);
        std::exception_ptr failure;
        try {
            co_await settings->updateSettings(*userId, fields);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            logger->e(QStringLiteral("SelectedRestaurantIdNotifier.build fallback persist failed"), failure);
    }
    co_return resolution.id;
}

QCoro::Task<void> SelectedRestaurantIdNotifier::select(QString id)
{
    const Ref ref = this->ref();
    const std::optional<QString> userId = currentUserId(ref);
    if (!userId)
        co_return;
    ++m_selections;
    m_lastSelection = id;
    setState(AsyncValue<std::optional<QString>>::data(id));

    const std::shared_ptr<PSettingsRepository> settings = ref.read(settingsRepositoryProvider);
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    QJsonObject fields;
    fields.insert(selectedColumn, id);
    std::exception_ptr failure;
    try {
        co_await settings->updateSettings(*userId, fields);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logger->e(QStringLiteral("SelectedRestaurantIdNotifier.select failed"), failure);
}
