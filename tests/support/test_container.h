#pragma once

#include "app/data/shared_prefs_data_source.h"
#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/domain/auth_state.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "platform/state/state.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/recording_toast.h"
#include "tests/support/test_log.h"

#include <memory>
#include <optional>
#include <vector>

class PSupabaseDataSource;

// The authentication state as a test sets it, without the backend's auth events: what the test sets
// is what the rest of the application sees.
class PTestAuthNotifier : public AuthNotifier
{
public:
    explicit PTestAuthNotifier(PAuthState initial)
        : m_initial(initial)
    {
    }
    PAuthState build() override { return m_initial; }
    void set(PAuthState state) { setState(state); }

private:
    PAuthState m_initial;
};

// What a test's container is built from; everything has a default.
struct PTestContainerOptions
{
    // The backend's data source (over the fake backend or the local one); none for a test that
    // reaches no backend (reading it then fails, as the provider must be overridden).
    std::shared_ptr<PSupabaseDataSource> supabase{};
    // The device preferences; when none, fresh ones over an in-memory plug-in.
    std::shared_ptr<PSharedPrefsDataSource> prefs{};
    // When set, the authentication state is held as given (PTestAuthNotifier) instead of following
    // the backend's auth events.
    std::optional<PAuthState> authState{};
    // More overrides; one for a provider the container already overrides replaces the standard one.
    std::vector<ProviderOverride> overrides{};
    // The retry of failed asynchronous builds; quick (1 ms between tries) when empty.
    RetryFunction retry{};
    // Makes the container the application's (appContainer()) while it lives.
    bool appContainer = false;
};

namespace PTestDetail {
// What a PTestContainer holds besides the container itself; built first, so that the container can
// be built from it.
struct ContainerParts
{
    ContainerParts(PTestContainerOptions &options, PTestLog *log);

    std::unique_ptr<PTestLog> ownLog;
    PTestLog *log;
    std::shared_ptr<PFakePreferencesPlugin> preferences;
    std::shared_ptr<PSharedPrefsDataSource> prefs{};
    std::shared_ptr<PRecordingToast> toasts;
    std::vector<ProviderOverride> overrides;
    ProviderContainerOptions containerOptions;
    bool appContainer = false;
    bool heldAuthState = false;
};
} // namespace PTestDetail

// The provider container of an application test, with the overrides every such test needs: what
// the composition root binds (featureBindings), the logger (its entries kept in log()), the design,
// no connectivity probe, device preferences in memory, a recording toast service (toasts()), and
// quick retries. Data sources, the
// authentication state and anything else come through the options.
//
//     PTestContainer app({.supabase = backend.supabase(), .authState = PAuthState::authenticated});
//     SettingsRestaurantsPage page(app, navigation);
//     QTRY_COMPARE(app.toasts().errors(), QStringList{...});
class PTestContainer : private PTestDetail::ContainerParts, public ProviderContainer
{
public:
    // log: where the logger's entries go; the container's own log when none.
    explicit PTestContainer(PTestContainerOptions options = {}, PTestLog *log = nullptr);
    ~PTestContainer();

    ProviderContainer &get() { return *this; }

    PTestLog &log() { return *ContainerParts::log; }
    const ParlivoLoggerPtr &logger() const { return ContainerParts::log->logger; }
    PRecordingToast &toasts() { return *ContainerParts::toasts; }
    const std::shared_ptr<PSharedPrefsDataSource> &prefs() const { return ContainerParts::prefs; }
    // The in-memory preferences behind prefs() (null when the options brought their own).
    PFakePreferencesPlugin *preferences() const { return ContainerParts::preferences.get(); }
    // Changes the held authentication state (needs options.authState).
    void setAuthState(PAuthState state);

    // The design of the process, initialised on first use.
    static std::shared_ptr<PDesign> design();
    // Retries after 1 ms, with the default schedule's decisions.
    static RetryFunction quickRetry();
    // Device preferences over the given plug-in (a fresh one when none), initialised.
    static std::shared_ptr<PSharedPrefsDataSource> makePrefs(const ParlivoLoggerPtr &logger,
                                                             std::shared_ptr<PFakePreferencesPlugin> plugin = {});
    // For a plain ProviderContainer: what the composition root binds, the logger, the two data
    // sources and a held signed-in state.
    static std::vector<ProviderOverride> signedInOverrides(const ParlivoLoggerPtr &logger,
                                                           const std::shared_ptr<PSupabaseDataSource> &supabase,
                                                           const std::shared_ptr<PSharedPrefsDataSource> &prefs);
};
