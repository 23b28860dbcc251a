/*
 * Registers the shared repository provider, building one repository from the watched data source
 * and logger.
 */
#include "app/features/restaurant/data/restaurant_repository_providers.h"

#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/providers/core_providers.h"

const Provider<std::shared_ptr<PRestaurantRepository>> restaurantRepositoryProvider{
    QStringLiteral("restaurantRepositoryProvider"), [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        // Both pointers are moved into the repository, which keeps them as members.
        return std::make_shared<PRestaurantRepository>(std::move(supabase), std::move(logger));
    }};
