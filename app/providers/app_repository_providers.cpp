/*
 * Builds the two app-level repositories from the container's shared services. The URL repository
 * gets the backend data source and the logger. The version repository gets only the backend data
 * source.
 */
#include "app/providers/app_repository_providers.h"

#include "app/data/supabase_data_source.h"
#include "app/providers/core_providers.h"

const Provider<std::shared_ptr<PAppUrlRepository>> appUrlRepositoryProvider{
    QStringLiteral("appUrlRepositoryProvider"), [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        return std::make_shared<PAppUrlRepository>(std::move(supabase), std::move(logger));
    }};

const Provider<std::shared_ptr<PAppVersionRepository>> appVersionRepositoryProvider{
    QStringLiteral("appVersionRepositoryProvider"),
    [](Ref &ref) { return std::make_shared<PAppVersionRepository>(ref.watch(supabaseDataSourceProvider)); }};
