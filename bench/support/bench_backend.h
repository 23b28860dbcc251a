#pragma once

// The local backend as the benchmarks that read through the real client use it: started, an owner
// signed in, one restaurant created and the device preferences ready. Header-only; a benchmark
// compiles tests/support/devserver_launcher.cpp and fake_plugins.cpp beside it.

#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/features/app/ui/feature_bindings.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/providers/core_providers.h"
#include "app/utils/parlivo_logger.h"
#include "platform/backend/auth_client.h"

#include "bench/support/bench_screen.h"

#include "support/devserver_launcher.h"
#include "support/fake_plugins.h"
#include "support/test_wait.h"

#include <cstdio>
#include <memory>
#include <optional>

struct PBenchBackend
{
    std::unique_ptr<PDevServerLauncher> server;
    ParlivoLoggerPtr logger;
    std::shared_ptr<PSupabaseDataSource> supabase;
    std::shared_ptr<PSharedPrefsDataSource> prefs;
    std::optional<RestaurantModel> restaurant;
    QString email;
    static constexpr const char *password = "secret-123";

    // A screen's container overrides for this owner, signed in: what the composition root binds,
    // the logger, the backend client and the preferences; callers add what their screen needs.
    std::vector<ProviderOverride> signedInOverrides() const
    {
        std::vector<ProviderOverride> overrides = featureBindings();
        overrides.push_back(loggerProvider.overrideWithValue(logger));
        overrides.push_back(supabaseDataSourceProvider.overrideWithValue(supabase));
        overrides.push_back(sharedPrefsDataSourceProvider.overrideWithValue(prefs));
        overrides.push_back(authNotifierProvider.overrideWith([] { return std::make_unique<PBench::FixedAuth>(); }));
        return overrides;
    }

    // Another data source of the same owner, signed in through `url` (a proxy in front of the
    // backend, say); null after saying why on standard error.
    std::shared_ptr<PSupabaseDataSource> signIn(const QUrl &url) const
    {
        PSupabaseDataSource::Options sourceOptions;
        sourceOptions.backendUrl = url;
        sourceOptions.anonKey = server->anonKey();
        sourceOptions.secureStorage = std::make_shared<PFakeSecureStoragePlugin>();
        sourceOptions.preferences = std::make_shared<PFakePreferencesPlugin>();
        sourceOptions.deepLinks = std::make_shared<PFakeDeepLinkPlugin>();
        auto source = std::make_shared<PSupabaseDataSource>(sourceOptions);
        if (PTestWait::settle(source->initialize(logger)).error
            || PTestWait::settle(source->auth().signInWithPassword(email, QString::fromLatin1(password))).error) {
            std::fprintf(stderr, "sign-in through %s failed\n", qPrintable(url.toString()));
            return nullptr;
        }
        return source;
    }

    // Started and signed in with a fresh restaurant of this name; none (after saying why on
    // standard error) when any step fails.
    static std::optional<PBenchBackend> start(const QString &restaurantName)
    {
        PDevServerLauncher::Options options;
        options.autoConfirm = true;
        options.testHooks = true;
        PBenchBackend backend;
        backend.server = std::make_unique<PDevServerLauncher>(options);
        if (!backend.server->start()) {
            std::fprintf(stderr, "devserver: %s\n", qPrintable(backend.server->errorString()));
            return std::nullopt;
        }
        backend.logger = std::make_shared<ParlivoLogger>(false);
        auto preferences = std::make_shared<PFakePreferencesPlugin>();
        PSupabaseDataSource::Options sourceOptions;
        sourceOptions.backendUrl = backend.server->url();
        sourceOptions.anonKey = backend.server->anonKey();
        sourceOptions.secureStorage = std::make_shared<PFakeSecureStoragePlugin>();
        sourceOptions.preferences = preferences;
        sourceOptions.deepLinks = std::make_shared<PFakeDeepLinkPlugin>();
        backend.supabase = std::make_shared<PSupabaseDataSource>(sourceOptions);
        if (PTestWait::settle(backend.supabase->initialize(backend.logger)).error) {
            std::fprintf(stderr, "the data source did not start\n");
            return std::nullopt;
        }
        backend.prefs = std::make_shared<PSharedPrefsDataSource>(preferences);
        PTestWait::settle(backend.prefs->initialize(backend.logger));
        backend.email = PDevServerLauncher::uniqueEmail(QStringLiteral("bench"));
        backend.server->createOwner(backend.email, QString::fromLatin1(password));
        if (PTestWait::settle(backend.supabase->auth().signInWithPassword(backend.email, QString::fromLatin1(password))).error) {
            std::fprintf(stderr, "sign-in failed\n");
            return std::nullopt;
        }
        PRestaurantRepository restaurants(backend.supabase, backend.logger);
        const auto created = PTestWait::settle(restaurants.createRestaurant(restaurantName));
        if (created.error) {
            std::fprintf(stderr, "the restaurant was not created\n");
            return std::nullopt;
        }
        backend.restaurant = created.value;
        return backend;
    }
};
