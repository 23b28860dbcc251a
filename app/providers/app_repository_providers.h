#pragma once

#include "app/data/app_url_repository.h"
#include "app/data/app_version_repository.h"
#include "platform/state/state.h"

#include <memory>

// The web-link and version repositories of the container (plain providers, kept once built).

// Watches supabaseDataSourceProvider and loggerProvider.
extern const Provider<std::shared_ptr<PAppUrlRepository>> appUrlRepositoryProvider;
// Watches supabaseDataSourceProvider.
extern const Provider<std::shared_ptr<PAppVersionRepository>> appVersionRepositoryProvider;
