#pragma once

#include "platform/state/detail/ops.h"

#include <functional>
#include <memory>

class ProviderContainer;

// What a provider's build (and a notifier, through ref()) uses to reach other providers.
//
// A Ref belongs to one build. It is mounted while that build is the provider's current one; a
// rebuild or the provider's disposal unmounts it. After every co_await a build or notifier method
// checks mounted() before it publishes or touches shared state. A Ref is a cheap handle: copy it
// (`Ref ref = this->ref();`) to keep testing the very build it came from.
class Ref
{
public:
    explicit Ref(std::shared_ptr<PStateDetail::RefState> state = nullptr);

    // The provider's current state; this build's provider rebuilds whenever it changes.
    // Needs a mounted ref (PStateError otherwise). A synchronous provider whose build failed
    // rethrows its error (the dependency stays, so a later change rebuilds this provider).
    template<typename P>
    typename P::State watch(const P &provider) const
    {
        const auto core = mountedCore();
        auto &element = PStateDetail::Ops::fresh(*core, provider);
        PStateDetail::Ops::watchFrom(m_state, element);
        return element.read();
    }

    // The provider's current state, without a dependency. Works as long as the container lives.
    template<typename P>
    typename P::State read(const P &provider) const
    {
        const auto core = liveCore();
        return PStateDetail::Ops::read(*core, provider);
    }

    // The notifier of a notifier provider, without a dependency.
    template<typename P>
    typename P::NotifierType &notifier(const P &provider) const
    {
        const auto core = liveCore();
        return PStateDetail::Ops::fresh(*core, provider).notifier();
    }

    // Calls `callback` (const V *previous, const V &next) — or (const V &next) — on every change,
    // as long as this build is current; keeps an auto-dispose provider alive meanwhile.
    template<typename P, typename F>
    void listen(const P &provider, F callback, bool fireImmediately = false) const
    {
        const auto core = mountedCore();
        auto listener = PStateDetail::Ops::listen(*core, provider, std::move(callback), fireImmediately);
        if (m_state->mounted)
            m_state->subscriptions.push_back(std::move(listener));
        else
            PStateDetail::detachListener(listener);
    }

    // Waits for the asynchronous provider's settled value (data → value, error → rethrown) and
    // rebuilds this provider when it later settles with a different outcome, or starts over from
    // plain loading because its own inputs changed.
    template<typename P>
    QCoro::Task<typename P::ValueType> watchFuture(const P &provider) const
    {
        using T = typename P::ValueType;
        const auto core = mountedCore();
        auto &element = PStateDetail::Ops::fresh(*core, provider);
        auto edge = PStateDetail::Ops::watchFutureFrom<T>(m_state, element);
        return PStateDetail::Ops::awaitEdge<T>(std::move(edge), element.settledFuture());
    }

    // Waits for the asynchronous provider's settled value without a dependency.
    template<typename P>
    QCoro::Task<typename P::ValueType> readFuture(const P &provider) const
    {
        const auto core = liveCore();
        return PStateDetail::Ops::future(*core, provider);
    }

    void invalidate(const ProviderBase &provider) const;
    void invalidate(const ProviderFamilyBase &family) const;
    // Rebuilds this provider (keeping its previous value while loading). No-op once unmounted.
    void invalidateSelf() const;
    // Runs `hook` when this build is retired (rebuild or disposal); at once when already unmounted.
    void onDispose(std::function<void()> hook) const;
    bool mounted() const;
    // The container this build belongs to. PStateError once it is gone.
    ProviderContainer &container() const;

private:
    std::shared_ptr<PStateDetail::ContainerCore> mountedCore() const;
    std::shared_ptr<PStateDetail::ContainerCore> liveCore() const;

    std::shared_ptr<PStateDetail::RefState> m_state;
};
