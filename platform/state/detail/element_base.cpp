/*
 * Implements the lifecycle every provider element shares: building on demand, going stale,
 * disposal and the listener list. A read goes through ensureFresh, which builds the first time,
 * otherwise pulls watched dependencies up to date and rebuilds when marked dirty. markDirty keeps
 * the reason and asks the container to queue a rebuild; runBuild retires the old RefState
 * (detaching its subscriptions, running dispose hooks) before handing a new one to performBuild.
 * Listeners sit in indexed slots whose counts (all, suspended, dependency) drive auto-dispose
 * checks and the parking test the flush uses to skip unwatched rebuilds.
 */
#include "platform/state/detail/element_base.h"

#include "platform/async/async.h"
#include "platform/errors/exceptions.h"
#include "platform/state/detail/container_core.h"

#include <algorithm>

namespace PStateDetail {

void detachListener(const std::shared_ptr<Listener> &listener)
{
    // Clearing active first makes a repeated call a no-op; when the owner is already gone only the
    // flag changes.
    if (!listener || !listener->active)
        return;
    listener->active = false;
    if (const auto owner = listener->owner.lock())
        owner->removeListener(listener.get());
}

ElementBase::ElementBase(const ProviderBase &provider)
    : m_providerPin(provider.pin())
    , m_provider(provider)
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
    // BuildingScope sets this flag while a build starts, so a build that reads its own element
    // lands here.
    if (m_building)
        throw PStateError(QStringLiteral("Circular dependency: ") + name()
                          + QStringLiteral(" was read by its own build"));
    if (!m_built) {
        runBuild(RebuildReason::First);
        return;
    }
    // A dependency that rebuilds to a new value marks this element dirty, which the next check
    // then turns into a rebuild.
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
        // The dirty epoch lets the whole pass be skipped when no provider anywhere went stale
        // since the last full pass; at most 16 rounds run.
        const quint64 epoch = core->dirtyEpoch();
        if (m_checkedEpoch == epoch)
            return;
        // The loop walks a copy, so changes to the list during a dependency's rebuild do not
        // disturb it.
        const auto subscriptions = m_ref->subscriptions;
        for (const auto &subscription : subscriptions) {
            if (m_dirty)
                return;
            if (!subscription->dependency || !subscription->active)
                continue;
            if (const auto dependency = subscription->owner.lock(); dependency && !dependency->isDisposed())
                dependency->ensureFresh();
        }
        // The epoch counts as checked only if the pass itself marked nothing; e.g. epoch 5 bumped
        // to 6 by a rebuild means another round.
        if (core->dirtyEpoch() == epoch)
            m_checkedEpoch = epoch;
    }
}

void ElementBase::markDirty(RebuildReason reason)
{
    // An element never built has nothing to redo: its first read builds it.
    if (m_disposed || !m_built)
        return;
    if (m_dirty) {
        // Of two pending reasons the greater by enum order is kept.
        m_dirtyReason = std::max(m_dirtyReason, reason);
        return;
    }
    m_dirty = true;
    m_dirtyReason = reason;
    if (const auto core = container()) {
        core->noteDirty();
        core->scheduleRebuild(shared_from_this());
    }
}

void ElementBase::runBuild(RebuildReason reason)
{
    const auto keepAlive = shared_from_this();
    // Flags are cleared before the build, so a markDirty during it queues a further rebuild.
    m_dirty = false;
    m_built = true;
    if (m_ref)
        retire(m_ref);
    // Retiring runs dispose hooks, which may dispose the container and with it this element.
    if (m_disposed)
        return; // a dispose hook disposed the container

    m_ref = std::make_shared<RefState>();
    // The RefState holds its element strongly for as long as the build keeps the ref.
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
    for (const auto &listener : std::exchange(m_listeners, {})) {
        if (listener)
            listener->active = false;
    }
    // The counts are zeroed together with the emptied listener list so isParked and auto-dispose
    // see no listeners.
    m_listenerCount = 0;
    m_suspendedCount = 0;
    m_dependencyCount = 0;
    if (m_ref)
        retire(m_ref);
    onDisposed();
}

void ElementBase::retire(const std::shared_ptr<RefState> &ref)
{
    ref->mounted = false;
    // The lists are taken out before the loop, so a re-entrant retire of the same ref finds
    // nothing left to do.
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

void ElementBase::reportListenerFailure()
{
    PAsync::reportUncaughtError(std::current_exception());
}

void ElementBase::addListener(std::shared_ptr<Listener> listener)
{
    listener->owner = weak_from_this();
    listener->active = !m_disposed;
    if (!listener->active)
        return;
    // The slot is the listener's index, letting removeListener find it without searching.
    listener->slot = int(m_listeners.size());
    if (listener->suspended)
        ++m_suspendedCount;
    if (listener->dependency)
        ++m_dependencyCount;
    ++m_listenerCount;
    m_listeners.push_back(std::move(listener));
}

void ElementBase::removeListener(const Listener *listener)
{
    const int slot = listener->slot;
    // Rejects a listener already removed (slot -1) or one whose slot now holds another listener.
    if (slot < 0 || slot >= int(m_listeners.size()) || m_listeners[size_t(slot)].get() != listener)
        return;
    if (listener->suspended)
        --m_suspendedCount;
    if (listener->dependency)
        --m_dependencyCount;
    --m_listenerCount;
    // Keep the listener itself until the end of this call: it may be the one running.
    const std::shared_ptr<Listener> removed = std::move(m_listeners[size_t(slot)]);
    removed->slot = -1;
    compactListeners();
    // The auto-dispose check runs on the next flush, so a listener added in the meantime keeps the
    // element alive.
    if (m_listenerCount == 0 && m_provider.isAutoDispose() && !m_disposed) {
        if (const auto core = container())
            core->scheduleDisposeCheck(shared_from_this());
    }
}

// Drops the empty slots once they are the majority, so that closing listeners stays constant
// time on average and the list never grows past twice the live ones.
void ElementBase::compactListeners()
{
    // While listeners are being told, indices must stay put; compaction waits for a later removal.
    if (m_tellDepth > 0)
        return;
    const size_t empty = m_listeners.size() - size_t(m_listenerCount);
    if (m_listenerCount == 0) {
        m_listeners.clear();
        return;
    }
    // E.g. 40 slots with 18 live leaves 22 empty, at least 16 and half, so it compacts to 18; 30
    // slots with 15 live has only 15 empty and stays.
    if (empty < 16 || empty * 2 < m_listeners.size())
        return;
    size_t next = 0;
    for (auto &listener : m_listeners) {
        if (!listener)
            continue;
        listener->slot = int(next);
        m_listeners[next++] = std::move(listener);
    }
    m_listeners.resize(next);
}

void ElementBase::setSuspended(Listener &listener, bool suspended)
{
    if (listener.suspended == suspended)
        return;
    listener.suspended = suspended;
    const int slot = listener.slot;
    // For a listener not registered here only its flag changes, and the counts stay as they are.
    if (slot < 0 || slot >= int(m_listeners.size()) || m_listeners[size_t(slot)].get() != &listener)
        return;
    m_suspendedCount += suspended ? 1 : -1;
    if (!suspended) {
        if (const auto core = container())
            core->wakeParked();
    }
}

bool ElementBase::isParked() const
{
    return isParked(0);
}

bool ElementBase::isParked(int depth) const
{
    // An element is parked when every awake listener is a dependency edge from a dependent that is
    // itself parked, checked recursively.
    if (m_listenerCount == 0)
        return false;
    if (m_suspendedCount == m_listenerCount)
        return true;
    if (m_suspendedCount == 0 && m_dependencyCount < m_listenerCount)
        return false; // a plain listener that is awake
    // Beyond 64 levels the chain counts as wanted, so the element is rebuilt.
    if (depth > 64)
        return false; // deeper than any real chain of providers: count it as wanted
    for (const auto &listener : m_listeners) {
        if (!listener || listener->suspended)
            continue;
        if (!listener->dependency)
            return false;
        const auto dependent = listener->dependent.lock();
        if (!dependent || dependent->isDisposed() || !dependent->isParked(depth + 1))
            return false;
    }
    return true;
}

ElementBase::FlushHold::FlushHold(ElementBase &element)
    : m_core(element.container())
{
    if (m_core)
        m_core->holdFlush();
}

ElementBase::FlushHold::~FlushHold()
{
    if (m_core)
        m_core->releaseFlush();
}

ElementBase::TellingScope::TellingScope(ElementBase &element)
    : m_element(element)
{
    m_element.m_telling = true;
}

ElementBase::TellingScope::~TellingScope()
{
    m_element.m_telling = false;
}

std::optional<std::chrono::milliseconds> ElementBase::retryDelay(int retryCount, const std::exception_ptr &error) const
{
    // These errors never retry; a provider's own retry choice wins over the container's default,
    // and without a container retry function nothing retries.
    if (PErrors::isProgrammingError(error) || PErrors::waitsForTheOwner(error))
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
    // Restoring the previous flag lets nested scopes on the same element unwind correctly.
    m_element.m_building = m_previous;
}

} // namespace PStateDetail
