/*
 * Reaches the container core for every Ref call through a weak pointer. It throws PStateError if
 * the container is gone or, for calls that need a current build, if this build is no longer
 * mounted. A dependency is recorded as a listener on the dependency's element that marks the
 * dependent element dirty. The listener is also kept in the build's subscriptions.
 */
#include "platform/state/ref.h"

#include "platform/async/async.h"

namespace PStateDetail {

void markDependentDirty(const std::weak_ptr<RefState> &ref)
{
    const auto state = ref.lock();
    // A change that reaches a build already rebuilt or disposed is ignored, so only the current
    // build's element is marked.
    if (!state || !state->mounted)
        return;
    if (const auto element = state->element.lock())
        element->markDirty(RebuildReason::DependencyChanged);
}

void Ops::watchFrom(const std::shared_ptr<RefState> &ref, ElementBase &dependency)
{
    auto listener = std::make_shared<Listener>();
    listener->dependency = true;
    listener->dependent = ref->element;
    // Captured weakly so the listener held by the dependency does not keep this build's RefState
    // alive.
    std::weak_ptr<RefState> weakRef = ref;
    listener->onChange = [weakRef](const void *, const void *) { markDependentDirty(weakRef); };
    listener->onError = [weakRef] { markDependentDirty(weakRef); };
    dependency.addListener(listener);
    ref->subscriptions.push_back(std::move(listener));
}

} // namespace PStateDetail

Ref::Ref(std::shared_ptr<PStateDetail::RefState> state)
    : m_state(std::move(state))
{
}

std::shared_ptr<PStateDetail::ContainerCore> Ref::liveCore() const
{
    const auto core = m_state ? m_state->container.lock() : nullptr;
    if (!core)
        throw PStateError(QStringLiteral("The Ref's ProviderContainer is gone"));
    core->throwIfDisposed();
    return core;
}

std::shared_ptr<PStateDetail::ContainerCore> Ref::mountedCore() const
{
    if (!mounted())
        throw PStateError(QStringLiteral("A Ref was used after its provider was rebuilt or disposed"));
    return liveCore();
}

void Ref::invalidate(const ProviderBase &provider) const
{
    liveCore()->invalidate(provider);
}

void Ref::invalidate(const ProviderFamilyBase &family) const
{
    liveCore()->invalidateFamily(family);
}

void Ref::invalidateSelf() const
{
    // Returns quietly instead of throwing like mountedCore, so a retired build can call it after a
    // co_await.
    if (!mounted())
        return;
    if (const auto element = m_state->element.lock())
        element->markDirty(PStateDetail::RebuildReason::Invalidated);
}

void Ref::onDispose(std::function<void()> hook) const
{
    if (!hook)
        return;
    if (mounted()) {
        m_state->disposeHooks.push_back(std::move(hook));
        return;
    }
    // Registered too late to wait for anything: release now.
    try {
        hook();
    } catch (...) {
        // A failing hook is reported, not rethrown, so the caller continues.
        PAsync::reportUncaughtError(std::current_exception());
    }
}

bool Ref::mounted() const
{
    return m_state && m_state->mounted;
}

ProviderContainer &Ref::container() const
{
    const auto core = liveCore();
    // The core can outlive its facade, so a live core alone does not prove the ProviderContainer
    // object still exists.
    if (!core->facade())
        throw PStateError(QStringLiteral("The Ref's ProviderContainer is gone"));
    return *core->facade();
}
