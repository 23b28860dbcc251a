/*
 * Builds the authentication repository from the watched backend data source and logger with
 * default options: a 20-second edge-function time-out and the build-setting portal URL.
 */
#include "app/features/authentication/data/authentication_repository_providers.h"

#include "app/features/authentication/data/authentication_repository.h"
#include "app/providers/core_providers.h"

const Provider<std::shared_ptr<PAuthenticationRepository>> authenticationRepositoryProvider{
    QStringLiteral("authenticationRepositoryProvider"), [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        return std::make_shared<PAuthenticationRepository>(std::move(supabase), std::move(logger));
    }};
