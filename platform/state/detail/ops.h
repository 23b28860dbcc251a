#pragma once

#include "platform/async/async.h"
#include "platform/async/shared_future.h"
#include "platform/state/async_value.h"
#include "platform/state/detail/container_core.h"
#include "platform/state/detail/element_base.h"
#include "platform/state/provider_subscription.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace PStateDetail {

// Marks the provider of a still-mounted build for a rebuild after a dependency changed.
void markDependentDirty(const std::weak_ptr<RefState> &ref);

// What a build learnt from watchFuture(): the outcome it received, so that only a different
// later outcome rebuilds it, and whether it is still waiting for one.
template<typename T>
struct FutureEdge
{
    int awaiting = 0;
    std::optional<AsyncValue<T>> observed;
};

// The typed operations shared by ProviderContainer, Ref and ProviderWatcher. P is a provider
// type; P::Element its element type, P::State what a read gives (T or AsyncValue<T>).
struct Ops
{
    template<typename P>
    static typename P::Element &element(ContainerCore &core, const P &provider)
    {
        return static_cast<typename P::Element &>(core.element(provider));
    }

    template<typename P>
    static typename P::Element &fresh(ContainerCore &core, const P &provider)
    {
        auto &element = Ops::element(core, provider);
        element.ensureFresh();
        return element;
    }

    template<typename P>
    static typename P::State read(ContainerCore &core, const P &provider)
    {
        return fresh(core, provider).read();
    }

    // The state of a provider that is built and up to date; nothing otherwise. Builds nothing.
    template<typename P>
    static std::optional<typename P::State> peek(ContainerCore &core, const P &provider)
    {
        ElementBase *found = core.find(provider);
        if (!found || found->isDisposed() || !found->hasBuilt() || found->isDirty())
            return std::nullopt;
        const auto *state = static_cast<typename P::Element &>(*found).statePointer();
        if (!state)
            return std::nullopt;
        return *state;
    }

    // Attaches a listener calling `callback` on every change (and once at once when asked).
    template<typename P, typename F>
    static std::shared_ptr<Listener> listen(ContainerCore &core, const P &provider, F callback, bool fireImmediately)
    {
        using V = typename P::State;
        auto &element = fresh(core, provider);
        auto listener = makeChangeListener<V>(std::move(callback));
        element.addListener(listener);
        if (fireImmediately) {
            if (const V *current = element.statePointer()) {
                const V copy = *current;
                try {
                    listener->onChange(nullptr, &copy);
                } catch (...) {
                    PAsync::reportUncaughtError(std::current_exception());
                }
            }
        }
        return listener;
    }

    // The next settled value of an asynchronous provider; keeps the provider alive meanwhile.
    template<typename P>
    static QCoro::Task<typename P::ValueType> future(ContainerCore &core, const P &provider)
    {
        auto &element = fresh(core, provider);
        auto keepAlive = std::make_shared<Listener>();
        element.addListener(keepAlive);
        return awaitSettled(ProviderSubscription(keepAlive), element.settledFuture());
    }

    template<typename T>
    static QCoro::Task<T> awaitSettled(ProviderSubscription keepAlive, PSharedFuture<T> settled)
    {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await settled);
        } catch (...) {
            error = std::current_exception();
        }
        // Release now: the task (and this frame) may be kept long after it finished.
        keepAlive.close();
        if (error)
            std::rethrow_exception(error);
        co_return std::move(*value);
    }

    // The build of `ref` rebuilds whenever the dependency's state changes.
    static void watchFrom(const std::shared_ptr<RefState> &ref, ElementBase &dependency);

    // The build of `ref` rebuilds when the dependency settles with an outcome different from
    // the one the build received.
    template<typename T, typename E>
    static std::shared_ptr<FutureEdge<T>> watchFutureFrom(const std::shared_ptr<RefState> &ref, E &dependency)
    {
        auto edge = std::make_shared<FutureEdge<T>>();
        auto listener = std::make_shared<Listener>();
        listener->dependency = true;
        listener->dependent = ref->element;
        std::weak_ptr<RefState> weakRef = ref;
        listener->onSettle = [edge, weakRef](const void *outcome) {
            const auto &settled = *static_cast<const AsyncValue<T> *>(outcome);
            if (edge->awaiting > 0) {
                edge->observed = settled; // the waiting build receives exactly this
                return;
            }
            if (edge->observed && *edge->observed == settled)
                return;
            markDependentDirty(weakRef);
        };
        // A dependency whose inputs changed starts over from plain loading: the dependent starts
        // over too and waits for the new load, so nobody reads the dependent's value from before
        // the change. (A refresh keeps the old value; the dependent keeps its own until the
        // refresh settles with a different outcome.)
        listener->onChange = [edge, weakRef](const void *previous, const void *next) {
            if (!previous)
                return;
            const auto &before = *static_cast<const AsyncValue<T> *>(previous);
            const auto &now = *static_cast<const AsyncValue<T> *>(next);
            const bool startedOver = now.isLoading() && !now.hasValue() && !now.hasError();
            if (edge->awaiting > 0 || !startedOver || before.isLoading())
                return;
            edge->observed.reset();
            markDependentDirty(weakRef);
        };
        dependency.addListener(listener);
        ref->subscriptions.push_back(std::move(listener));
        return edge;
    }

    template<typename T>
    static QCoro::Task<T> awaitEdge(std::shared_ptr<FutureEdge<T>> edge, PSharedFuture<T> settled)
    {
        if (settled.isFinished()) {
            edge->observed =
                settled.hasError() ? AsyncValue<T>::error(settled.error()) : AsyncValue<T>::data(settled.value());
            co_return co_await settled;
        }
        ++edge->awaiting;
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await settled);
        } catch (...) {
            error = std::current_exception();
        }
        --edge->awaiting;
        if (error)
            std::rethrow_exception(error);
        co_return std::move(*value);
    }
};

} // namespace PStateDetail
