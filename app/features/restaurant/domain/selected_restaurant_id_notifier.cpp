/*
 * Loads and keeps the selected restaurant id. build() gives none unless the user is authenticated
 * and has an id; otherwise it reads the stored id from the settings row and the list, and
 * resolve() settles on an id, which is written back through the selection store when it is a
 * fallback. select() sets the state at once and counts picks in m_selections. build() compares
 * that count before and after its awaits, so a pick made meanwhile wins over what it loaded.
 */
#include "app/features/restaurant/domain/selected_restaurant_id_notifier.h"

#include "app/data/settings_repository.h"
#include "app/features/authentication/data/authentication_repository.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/settings_repository_providers.h"
#include "app/providers/core_providers.h"
#include "platform/backend/auth_user.h"


namespace {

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
    // An empty list gives none and no write, whatever was stored.
    if (restaurants.isEmpty())
        return {};
    if (storedId) {
        for (const RestaurantModel &restaurant : restaurants) {
            if (restaurant.id() == *storedId)
                return {storedId, false};
        }
    }
    const QString first = restaurants.first().id();
    // Example: stored c with list a, b gives {a, true}; no stored id also gives {a, true}, since a
    // differs from none; stored a was returned above as {a, false}.
    return {first, first != storedId};
}

QCoro::Task<std::optional<QString>> SelectedRestaurantIdNotifier::build()
{
    const Ref ref = this->ref();
    // Only the authentication state is watched, so the build reruns on sign-in and sign-out; the
    // user, the settings and the list are only read.
    const PAuthState auth = ref.watch(authNotifierProvider);
    if (auth != PAuthState::authenticated)
        co_return std::nullopt;
    const std::optional<QString> userId = currentUserId(ref);
    if (!userId)
        co_return std::nullopt;

    const std::shared_ptr<PSettingsRepository> settings = ref.read(settingsRepositoryProvider);
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    // Snapshot taken before the first await; any select() during the awaits raises the counter.
    const quint64 selectionsAtStart = m_selections;
    const std::optional<UserSettings> row = co_await settings->getUserSettings(*userId);
    const std::optional<QString> storedId = row ? row->selectedRestaurantId() : std::nullopt;

    // Read rather than watched, so a reload of the list does not rebuild the selection.
    const QList<RestaurantModel> restaurants = co_await ref.readFuture(restaurantListProvider);
    if (m_selections != selectionsAtStart) {
        // The owner picked a restaurant meanwhile; that pick is already being stored.
        const std::optional<QString> picked = m_lastSelection;
        co_return picked;
    }
    const Resolution resolution = resolve(storedId, restaurants);
    if (resolution.persist) {
        std::exception_ptr failure;
        try {
            auto write = ref.read(restaurantSelectionStoreProvider)(*resolution.id);
            co_await std::move(write);
        } catch (...) {
            failure = std::current_exception();
        }
        // A failed fallback write is only logged; the resolved id is still returned.
        if (failure)
            logger->e(QStringLiteral("SelectedRestaurantIdNotifier.build fallback persist failed"), failure);
        if (m_selections != selectionsAtStart) {
            // Picked while the fallback was being stored: the pick went on the queue after it.
            const std::optional<QString> picked = m_lastSelection;
            co_return picked;
        }
    }
    co_return resolution.id;
}

QCoro::Task<void> SelectedRestaurantIdNotifier::select(QString id)
{
    const Ref ref = this->ref();
    const std::optional<QString> userId = currentUserId(ref);
    if (!userId)
        co_return;
    // Counter and last id are updated before the first await, so a build already running sees this
    // pick when it resumes.
    ++m_selections;
    m_lastSelection = id;
    setState(AsyncValue<std::optional<QString>>::data(id));

    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    std::exception_ptr failure;
    try {
        // On the settings write queue: quick picks are stored in the order they were made.
        auto write = ref.read(restaurantSelectionStoreProvider)(id);
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logger->e(QStringLiteral("SelectedRestaurantIdNotifier.select failed"), failure);
}
