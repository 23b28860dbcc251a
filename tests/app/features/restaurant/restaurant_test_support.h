/*
 * Thin inline wrappers in PRestaurantTest forward to the shared test harness. Data sources, prefs
 * and fake rows come from PTestDataSource, PTestContainer and PFakeBackend, while baseOverrides
 * bundles the overrides a container needs. The two macros alias P_AWAIT and P_AWAIT_DONE.
 */
#pragma once

// The older names of the restaurant tests' set-up, kept for tests written against them; new tests
// use the harness in tests/support (PTestContainer, PTestDataSource, PTestLog, P_AWAIT).

#include "app/features/authentication/domain/auth_providers.h"
#include "app/providers/core_providers.h"

#include "support/fake_backend.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_log.h"
#include "support/test_wait.h"

#include <memory>
#include <vector>

namespace PRestaurantTest {

using PTestWait::describe;
using LogCapture = PTestLog;

inline ProviderOverride authState(PAuthState state)
{
    // The state is captured by value, so each call of the factory makes a fresh PTestAuthNotifier
    // fixed at that state.
    return authNotifierProvider.overrideWith([state] { return std::make_unique<PTestAuthNotifier>(state); });
}

inline std::shared_ptr<PSupabaseDataSource> makeDataSource(const QUrl &url, const QString &anonKey,
                                                           std::shared_ptr<PFakeSecureStoragePlugin> secureStorage,
                                                           const ParlivoLoggerPtr &logger)
{
    // Copies the arguments into a PTestDataSourceSetup, leaving its other fields at their
    // defaults, and lets PTestDataSource::make build the source.
    PTestDataSourceSetup setup;
    setup.url = url;
    setup.anonKey = anonKey;
    setup.storage = std::move(secureStorage);
    return PTestDataSource::make(setup, logger);
}

inline std::shared_ptr<PSupabaseDataSource> makeSignedInDataSource(const QUrl &url, const QString &userId,
                                                                   const ParlivoLoggerPtr &logger)
{
    return PTestDataSource::makeSignedIn(url, userId, logger);
}

inline QJsonObject restaurantRow(const QString &id, const QString &ownerId, const QString &name)
{
    return PFakeBackend::restaurantRow(id, ownerId, name);
}

inline std::shared_ptr<PSharedPrefsDataSource> makePrefs(const ParlivoLoggerPtr &logger)
{
    return PTestContainer::makePrefs(logger);
}

inline std::vector<ProviderOverride> baseOverrides(const ParlivoLoggerPtr &logger,
                                                   const std::shared_ptr<PSupabaseDataSource> &supabase,
                                                   const std::shared_ptr<PSharedPrefsDataSource> &prefs,
                                                   PAuthState state)
{
    // Returns four overrides in a fixed order: the logger, the Supabase source, the shared prefs,
    // then the auth notifier from authState.
    return {loggerProvider.overrideWithValue(logger), supabaseDataSourceProvider.overrideWithValue(supabase),
            sharedPrefsDataSourceProvider.overrideWithValue(prefs), authState(state)};
}

} // namespace PRestaurantTest

// Aliases that let tests written with the older names compile unchanged.
#define RESTAURANT_AWAIT(var, task) P_AWAIT(var, task)
#define RESTAURANT_AWAIT_DONE(task) P_AWAIT_DONE(task)
