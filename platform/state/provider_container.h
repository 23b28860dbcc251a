#pragma once

// The state container: where the providers of Parlivo live.
//
// Lifecycle of a provider in a container
// - A provider is a global declaration; its state lives in a container as an "element", created
//   and built lazily on the first read, watch, listen or future().
// - Kept providers (the default) live until the container is disposed. AutoDispose providers are
//   disposed once nothing watches or listens to them any more; the check runs on the next
//   event-loop turn, so releasing and re-watching within one turn keeps them.
// - Each build gets a Ref. What the build watches becomes a dependency: when a dependency's state
//   changes (only when it differs from the old one), the provider rebuilds. Listened providers
//   rebuild on the next event-loop turn, others on their next read. invalidate() rebuilds the same
//   way but keeps the previous value visible while loading; after a dependency change an
//   asynchronous provider shows plain loading.
// - Before a rebuild, and on disposal, the old build is retired: its Ref is unmounted, its
//   subscriptions closed and its onDispose hooks run (in registration order).
// - Asynchronous builds run as coroutines. Only the newest build publishes; a build that finishes
//   after a newer one started, or after its provider was disposed, is dropped. A failed build is
//   retried by the provider's retry choice (default: up to 10 retries, 200 ms × 2^n up to 6.4 s,
//   never for programming errors); while a retry is pending the state stays loading.
// - Listeners are called synchronously when a state changes, the watches of dependents first;
//   their exceptions go to the uncaught-error handler (PAsync::setUncaughtErrorHandler). A change
//   made while the listeners are told of another one is told after it: every listener hears
//   every change, in order.
// - The event-loop turn rebuilds only providers marked stale since the last turn, and only those
//   somebody listens to and is awake for: a subscription can be suspended (a hidden page), and
//   then nothing is rebuilt only for it until it wakes up or someone reads the provider.
// - dispose() disposes every element, dependents first, and fails pending future() calls with
//   PStateError. The application never disposes its container; tests do (the destructor does too).
// Everything runs on the main thread.

#include "platform/state/async_value.h"
#include "platform/state/detail/container_core.h"
#include "platform/state/detail/ops.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_container_options.h"
#include "platform/state/provider_override.h"
#include "platform/state/provider_subscription.h"
#include "platform/state/ref.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class ProviderContainer
{
public:
    using Options = ProviderContainerOptions;

    //     ProviderContainer container({loggerProvider.overrideWithValue(logger),
    //                                  dataSourceProvider.overrideWith([ds](Ref &ref) {
    //                                      ref.onDispose([ds] { ds->dispose(); });
    //                                      return ds;
    //                                  })},
    //                                 options);
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {}, ProviderContainerOptions options = {});
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;
    ~ProviderContainer();

    // The provider's current state: T for synchronous providers (a failed build rethrows),
    // AsyncValue<T> for asynchronous ones.
    template<typename P>
    typename P::State read(const P &provider)
    {
        return PStateDetail::Ops::read(core(), provider);
    }

    // The provider's state when it is built and up to date; nothing when it was never built, is
    // stale or failed (a synchronous one). Builds nothing, so it asks nothing of anybody.
    template<typename P>
    std::optional<typename P::State> peek(const P &provider) const
    {
        return PStateDetail::Ops::peek(core(), provider);
    }

    // The notifier of a (async) notifier provider, built on first use.
    template<typename P>
    typename P::NotifierType &notifier(const P &provider)
    {
        return PStateDetail::Ops::fresh(core(), provider).notifier();
    }

    // Calls `callback` on every change of the provider's state, as
    // (const V *previous, const V &next) or (const V &next); with fireImmediately also at once
    // (previous nullptr). The subscription keeps an auto-dispose provider alive.
    template<typename P, typename F>
    [[nodiscard]] ProviderSubscription listen(const P &provider, F callback, bool fireImmediately = false)
    {
        return ProviderSubscription(PStateDetail::Ops::listen(core(), provider, std::move(callback), fireImmediately));
    }

    // Rebuilds the provider (keeping its previous value while loading). Nothing when it was never
    // built.
    void invalidate(const ProviderBase &provider);
    // Invalidates every member of a family built so far.
    void invalidate(const ProviderFamilyBase &family);

    // invalidate() and read() in one.
    template<typename P>
    typename P::State refresh(const P &provider)
    {
        invalidate(provider);
        return read(provider);
    }

    // The asynchronous provider's next settled value: data gives the value, an error is rethrown
    // (also the failure of an attempt that will be retried). Keeps the provider alive meanwhile.
    template<typename P>
    QCoro::Task<typename P::ValueType> future(const P &provider)
    {
        return PStateDetail::Ops::future(core(), provider);
    }

    // Whether the provider currently has state in this container.
    bool exists(const ProviderBase &provider) const;

    void dispose();
    bool isDisposed() const;
    const ProviderContainerOptions &options() const;

private:
    PStateDetail::ContainerCore &core() const;

    std::shared_ptr<PStateDetail::ContainerCore> m_core;
};
