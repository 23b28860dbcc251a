#pragma once

// The harness's pieces under the short names the backend-facing area tests (tables and QR cards,
// guest feedback) use: a data source over a running server, a signed-in container's overrides, the
// log capture.

#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "tests/support/test_backend.h"
#include "tests/support/test_container.h"
#include "tests/support/test_log.h"
#include "tests/support/test_wait.h"

#include <memory>
#include <vector>

namespace PBackendTestNames {

using FixedAuthNotifier = PTestAuthNotifier;
using LogCapture = PTestLog;
inline QByteArray describe(const std::exception_ptr &error)
{
    return PTestWait::describe(error);
}
inline std::shared_ptr<PSupabaseDataSource> makeDataSource(const QUrl &url, const QString &anonKey,
                                                           std::shared_ptr<PFakeSecureStoragePlugin> secureStorage,
                                                           const ParlivoLoggerPtr &logger)
{
    return PTestDataSource::make(url, anonKey, std::move(secureStorage), logger);
}
// Signed in as `userId` through a stored session valid for an hour.
inline std::shared_ptr<PSupabaseDataSource> makeSignedInDataSource(const QUrl &url, const QString &userId,
                                                                   const ParlivoLoggerPtr &logger)
{
    return PTestDataSource::makeSignedIn(url, userId, logger);
}
inline std::shared_ptr<PSharedPrefsDataSource> makePrefs(const ParlivoLoggerPtr &logger)
{
    return PTestContainer::makePrefs(logger);
}
// The logger, the two data sources and a signed-in authentication state.
inline std::vector<ProviderOverride> baseOverrides(const ParlivoLoggerPtr &logger,
                                                   const std::shared_ptr<PSupabaseDataSource> &supabase,
                                                   const std::shared_ptr<PSharedPrefsDataSource> &prefs)
{
    return PTestContainer::signedInOverrides(logger, supabase, prefs);
}

} // namespace PBackendTestNames
