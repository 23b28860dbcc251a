/*
 * Builds the settings repository from the container's backend data source, its local preferences
 * data source and its logger.
 */
#include "app/providers/settings_repository_providers.h"

#include "app/data/settings_repository.h"
#include "app/providers/core_providers.h"

const Provider<std::shared_ptr<PSettingsRepository>> settingsRepositoryProvider{
    QStringLiteral("settingsRepositoryProvider"), [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto prefs = ref.watch(sharedPrefsDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        return std::make_shared<PSettingsRepository>(std::move(supabase), std::move(prefs), std::move(logger));
    }};
