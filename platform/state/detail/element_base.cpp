#include "platform/state/detail/element_base.h"

#include "platform/async/async.h"
#include "platform/errors/exceptions.h"
#include "platform/state/detail/container_core.h"

#include <algorithm>

namespace PStateDetail {

void detachListener(const std::shared_ptr<Listener> &listener)
{
    if (!listener || !listener->active)
        return;
    listener->active = false;
    if (const auto owner = listener->owner.lock())
        owner->removeListener(listener.get());
}

ElementBase::ElementBase(const ProviderBase &provider)
    : m_provider(provider)
{
}

ElementBase::~ElementBase() = default;

void ElementBase::attach(const std::shared_ptr<ContainerCore> &container, quint64 sequence)
{
    m_container = container;
    m_sequence = sequence;
}

void ElementBase::ensureFresh()
{
    if (m_disposed)
        throw PStateError(name() + QStringLiteral(" was disposed"));
    if (m_building)
        throw PStateError(QStringLiteral("Circular dependency: ") + name()
                          + QStringLiteral(" was read by its own build"));
    if (!m_built) {
        runBuild(RebuildReason::First);
        return;
    }
    if (!m_dirty)
        refreshDependencies(); // a stale dependency that changes marks this element dirty
    if (m_dirty)
        runBuild(m_dirtyReason);
}

// Brings the providers this build watched up to date first, so a read never returns a value
// computed from a dependency that has changed but not rebuilt yet.
void ElementBase::refreshDependencies()
{
    const auto core = container();
    if (!core || !m_ref)
        return;
    // Rebuilding one dependency may make another one stale: go round until nothing changes.
    for (int round = 0; round < 16 && !m_dirty && !m_disposed; ++round) {
        const quint64 epoch = core->dirtyEpoch();
        if (m_checkedEpoch == epoch)
            return;
        const auto subscriptions = m_ref->subscriptions;
        for (const auto &subscription : subscriptions) {
            if (m_dirty)
                return;
            if (!subscription->dependency || !subscription->active)
                continue;
            if (const auto dependency = subscription->owner.lock(); dependency && !dependency->isDisposed())
                dependency->ensureFresh();
        }
        if (core->dirtyEpoch() == epoch)
            m_checkedEpoch = epoch;
    }
}

void ElementBase::markDirty(RebuildReason reason)
{
    if (m_disposed || !m_built)
        return;
    if (m_dirty) {
        m_dirtyReason = std::max(m_dirtyReason, reason);
        return;
    }
    m_dirty = true;
    m_dirtyReason = reason;
    if (const auto core = container()) {
        core->noteDirty();
        core->scheduleFlush();
    }
}

void ElementBase::runBuild(RebuildReason reason)
{
    const auto keepAlive = shared_from_this();
    m_dirty = false;
    m_built = true;
    if (m_ref)
        retire(m_ref);
    if (m_disposed)
        return; // a dispose hook disposed the container

    m_ref = std::make_shared<RefState>();
    m_ref->element = keepAlive;
    m_ref->container = m_container;
    onRefChanged(m_ref);
    performBuild(reason, m_ref);
}

void ElementBase::dispose()
{
    if (m_disposed)
        return;
    const auto keepAlive = shared_from_this();
    m_disposed = true;
    m_dirty = false;
    // Subscriptions to this element go quiet; their close() becomes a no-op.
    for (const auto &listener : std::exchange(m_listeners, {}))
        listener->active = false;
    if (m_ref)
        retire(m_ref);
    onDisposed();
}

void ElementBase::retire(const std::shared_ptr<RefState> &ref)
{
    ref->mounted = false;
    for (const auto &subscription : std::exchange(ref->subscriptions, {}))
        detachListener(subscription);
    for (const auto &hook : std::exchange(ref->disposeHooks, {})) {
        try {
            hook();
        } catch (...) {
            PAsync::reportUncaughtError(std::current_exception());
        }
    }
}

void ElementBase::addListener(std::shared_ptr<Listener> listener)
{
    listener->owner = weak_from_this();
    listener->active = !m_disposed;
    if (listener->active)
        m_listeners.push_back(std::move(listener));
}

void ElementBase::removeListener(const Listener *listener)
{
    const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                 [listener](const auto &entry) { return entry.get() == listener; });
    if (it == m_listeners.end())
        return;
    m_listeners.erase(it);
    if (m_listeners.empty() && m_provider.isAutoDispose() && !m_disposed) {
        if (const auto core = container())
            core->scheduleDisposeCheck(shared_from_this());
    }
}

template<typename Call>
void ElementBase::forEachListener(Call call)
{
    // Listeners may subscribe, unsubscribe or change state while being told: work on a copy and
    // skip the ones closed meanwhile. The watches of dependent builds go first, so that every
    // dependent is marked stale before any other listener runs: a listener that reads a dependent
    // then gets it rebuilt instead of its value from before the change.
    const auto listeners = m_listeners;
    const auto core = container();
    if (core)
        core->holdFlush();
    for (const bool dependencies : {true, false}) {
        for (const auto &listener : listeners) {
            if (!listener->active || listener->dependency != dependencies)
                continue;
            try {
                call(*listener);
            } catch (...) {
                PAsync::reportUncaughtError(std::current_exception());
            }
        }
    }
    if (core)
        core->releaseFlush();
}

void ElementBase::notifyChange(const void *previous, const void *next)
{
    forEachListener([&](Listener &listener) {
        if (listener.onChange)
            listener.onChange(previous, next);
    });
}

void ElementBase::notifyError()
{
    forEachListener([](Listener &listener) {
        if (listener.onError)
            listener.onError();
    });
}

void ElementBase::notifySettle(const void *outcome)
{
    forEachListener([&](Listener &listener) {
        if (listener.onSettle)
            listener.onSettle(outcome);
    });
}

std::optional<std::chrono::milliseconds> ElementBase::retryDelay(int retryCount, const std::exception_ptr &error) const
{
    if (PErrors::isProgrammingError(error))
        return std::nullopt;
    const Retry &retry = m_provider.retry();
    if (retry.isOff())
        return std::nullopt;
    if (!retry.usesContainerDefault())
        return retry.function()(retryCount, error);
    const auto core = container();
    if (!core || !core->options().retry)
        return std::nullopt;
    return core->options().retry(retryCount, error);
}

void ElementBase::scheduleRetry(std::chrono::milliseconds delay, std::function<void()> fire)
{
    if (const auto core = container())
        core->scheduleTimer(delay, std::move(fire));
}

ElementBase::BuildingScope::BuildingScope(ElementBase &element)
    : m_element(element)
    , m_previous(element.m_building)
{
    element.m_building = true;
}

ElementBase::BuildingScope::~BuildingScope()
{
    m_element.m_building = m_previous;
}

} // namespace PStateDetail
