/*
 * Builds the provider container for application tests. ContainerParts is a base class listed
 * before ProviderContainer, so it is constructed first: it prepares the log, the preferences, the
 * toast recorder, the retry and the full override list, and PTestContainer's constructor then
 * moves that list into ProviderContainer. The container can also register itself as the
 * application's container for its lifetime. The static helpers provide a process-wide design, a 1
 * ms retry, initialised preferences, and a signed-in override set for plain containers.
 */
#include "tests/support/test_container.h"

#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/features/app/ui/feature_bindings.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "tests/support/test_wait.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>

using namespace std::chrono_literals;

// These initialisers run in ContainerParts' declaration order: ownLog before log, and log before
// toasts. So log may read ownLog.get(), and toasts can read log->logger.
PTestDetail::ContainerParts::ContainerParts(PTestContainerOptions &options, PTestLog *sharedLog)
    : ownLog(sharedLog ? nullptr : std::make_unique<PTestLog>())
    , log(sharedLog ? sharedLog : ownLog.get())
    , prefs(options.prefs)
    , toasts(std::make_shared<PRecordingToast>(log->logger))
    , appContainer(options.appContainer)
    , heldAuthState(options.authState.has_value())
{
    // The in-memory plug-in exists only when the options bring no preferences, which is why
    // preferences() is null otherwise.
    if (!prefs) {
        preferences = std::make_shared<PFakePreferencesPlugin>();
        prefs = PTestContainer::makePrefs(log->logger, preferences);
    }
    // What the composition root binds, as start-up does.
    overrides = featureBindings();
    overrides.push_back(loggerProvider.overrideWithValue(log->logger));
    // A null connection means no connectivity probe runs in tests.
    overrides.push_back(connectionProvider.overrideWithValue(nullptr));
    overrides.push_back(sharedPrefsDataSourceProvider.overrideWithValue(prefs));
    overrides.push_back(messageToastProvider.overrideWithValue(std::static_pointer_cast<PMessageToast>(toasts)));
    // The design loads fonts: only where there is a GUI (tests without one read no design).
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        overrides.push_back(designProvider.overrideWithValue(PTestContainer::design()));
    if (options.supabase)
        overrides.push_back(supabaseDataSourceProvider.overrideWithValue(options.supabase));
    if (options.authState) {
        // The state is copied into the factory, so each build of the notifier starts from that
        // same value.
        const PAuthState state = *options.authState;
        overrides.push_back(authNotifierProvider.overrideWith([state] { return std::make_unique<PTestAuthNotifier>(state); }));
    }
    // Options are taken by non-const reference so that their overrides can be moved out; they go
    // last, after the standard ones.
    for (ProviderOverride &override : options.overrides)
        overrides.push_back(std::move(override));
    containerOptions.retry = options.retry ? options.retry : PTestContainer::quickRetry();
}

PTestContainer::PTestContainer(PTestContainerOptions options, PTestLog *log)
    : ContainerParts(options, log)
    , ProviderContainer(std::move(ContainerParts::overrides), ContainerParts::containerOptions)
{
    if (appContainer)
        setAppContainer(this);
}

PTestContainer::~PTestContainer()
{
    // The global is cleared only if it still points here, so a container registered later is not
    // unset.
    if (appContainer && ::appContainer() == this)
        setAppContainer(nullptr);
}

void PTestContainer::setAuthState(PAuthState state)
{
    // The cast holds only when options.authState installed PTestAuthNotifier; the assert catches
    // that in debug builds.
    Q_ASSERT(heldAuthState);
    static_cast<PTestAuthNotifier &>(notifier(authNotifierProvider)).set(state);
}

std::shared_ptr<PDesign> PTestContainer::design()
{
    // A function-local static is initialised once per process, so every container shares one
    // design and its fonts load once.
    static const std::shared_ptr<PDesign> shared = [] {
        auto design = std::make_shared<PDesign>();
        design->initialize(std::make_shared<ParlivoLogger>(false));
        return design;
    }();
    return shared;
}

RetryFunction PTestContainer::quickRetry()
{
    return Retry::defaultScheduleWithDelay(1ms);
}

std::shared_ptr<PSharedPrefsDataSource> PTestContainer::makePrefs(const ParlivoLoggerPtr &logger,
                                                                  std::shared_ptr<PFakePreferencesPlugin> plugin)
{
    // A null plug-in is replaced by a fresh in-memory one.
    auto prefs = std::make_shared<PSharedPrefsDataSource>(plugin ? std::move(plugin)
                                                                 : std::make_shared<PFakePreferencesPlugin>());
    // Blocks until initialisation settles; a failure is warned about and the preferences are
    // returned anyway.
    const auto initialized = PTestWait::settle(prefs->initialize(logger));
    if (!initialized.succeeded())
        qWarning("preferences did not initialise: %s", PTestWait::describe(initialized.error).constData());
    return prefs;
}

std::vector<ProviderOverride> PTestContainer::signedInOverrides(const ParlivoLoggerPtr &logger,
                                                                const std::shared_ptr<PSupabaseDataSource> &supabase,
                                                                const std::shared_ptr<PSharedPrefsDataSource> &prefs)
{
    std::vector<ProviderOverride> overrides = featureBindings();
    overrides.push_back(loggerProvider.overrideWithValue(logger));
    overrides.push_back(supabaseDataSourceProvider.overrideWithValue(supabase));
    overrides.push_back(sharedPrefsDataSourceProvider.overrideWithValue(prefs));
    // Unlike PTestContainer, these overrides always hold the authenticated state and bind no
    // toast, connection or design.
    overrides.push_back(authNotifierProvider.overrideWith(
        [] { return std::make_unique<PTestAuthNotifier>(PAuthState::authenticated); }));
    return overrides;
}
