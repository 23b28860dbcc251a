#pragma once

// The older names of the authentication tests' set-up, kept for tests written against them; new
// tests use the harness in tests/support (PTestDataSource, PManualClock, PTestLog, P_AWAIT).

#include "support/manual_clock.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_log.h"
#include "support/test_wait.h"

#include <memory>

namespace PAuthTest {

using PTestWait::describe;
using ManualClock = PManualClock;
using DataSourceSetup = PTestDataSourceSetup;
using LogCapture = PTestLog;
using PTestDataSource::storeBackendSession;
using PTestDataSource::storeSession;

inline std::shared_ptr<PSupabaseDataSource> makeDataSource(const DataSourceSetup &setup, const ParlivoLoggerPtr &logger)
{
    return PTestDataSource::make(setup, logger);
}

inline void disposeDataSource(std::shared_ptr<PSupabaseDataSource> &source)
{
    PTestDataSource::dispose(source);
}

inline std::shared_ptr<PSharedPrefsDataSource> makePrefs(const ParlivoLoggerPtr &logger,
                                                         std::shared_ptr<PFakePreferencesPlugin> plugin = {})
{
    return PTestContainer::makePrefs(logger, std::move(plugin));
}

} // namespace PAuthTest

#define AUTH_AWAIT(var, task) P_AWAIT(var, task)
#define AUTH_AWAIT_DONE(task) P_AWAIT_DONE(task)
