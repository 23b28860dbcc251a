#pragma once

#include "platform/state/provider_base.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Internals of the state container. Application code uses ProviderContainer, Ref, the provider
// types and the notifiers; nothing in namespace PStateDetail.
namespace PStateDetail {

class ContainerCore;
class ElementBase;

// Why an element builds again. Later entries win when several reasons meet before the rebuild.
enum class RebuildReason {
    First,             // first use
    Retry,             // the retry of a failed asynchronous build
    Invalidated,       // invalidate()/invalidateSelf()/refresh(): keeps the previous value while loading
    DependencyChanged, // a watched provider changed: plain loading
};

// One subscription to an element. The pointers are the element's state type (T for synchronous
// providers, AsyncValue<T> for asynchronous ones).
struct Listener
{
    // The state changed (only when the new state differs from the old one).
    std::function<void(const void *previous, const void *next)> onChange;
    // A synchronous build failed (its read rethrows now).
    std::function<void()> onError;
    // An asynchronous build attempt settled; outcome is an AsyncValue<T> holding data or error.
    std::function<void(const void *outcome)> onSettle;

    std::weak_ptr<ElementBase> owner;
    bool active = true;
    // A watch of a build (rather than a listen): checked before the dependent is read.
    bool dependency = false;
    // The element whose build made this watch (dependency listeners only).
    std::weak_ptr<ElementBase> dependent;
    // Set through ElementBase::setSuspended: a listener that wants no news for now (a hidden
    // page). It keeps an auto-dispose provider alive but does not make the event-loop flush
    // rebuild its provider.
    bool suspended = false;
    // Where the owner keeps it (ElementBase's bookkeeping).
    int slot = -1;
};

// Removes a listener from its element (idempotent). An auto-dispose element left without
// listeners is checked for disposal on the next event-loop turn.
void detachListener(const std::shared_ptr<Listener> &listener);

// What one build of a provider owns: the mounted flag, its dispose hooks and the subscriptions
// (watch and listen) it made. A rebuild or disposal retires it: unmounted, subscriptions closed,
// hooks run.
struct RefState
{
    std::weak_ptr<ElementBase> element;
    std::weak_ptr<ContainerCore> container;
    bool mounted = true;
    std::vector<std::function<void()>> disposeHooks;
    std::vector<std::shared_ptr<Listener>> subscriptions;
};

// The state of one provider in one container, and its life: lazy first build, rebuild after
// invalidation or a dependency change, listeners, dispose hooks, disposal.
class ElementBase : public std::enable_shared_from_this<ElementBase>
{
public:
    explicit ElementBase(const ProviderBase &provider);
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;
    virtual ~ElementBase();

    const ProviderBase &provider() const { return m_provider; }
    const QString &name() const { return m_provider.name(); }

    void attach(const std::shared_ptr<ContainerCore> &container, quint64 sequence);
    std::shared_ptr<ContainerCore> container() const { return m_container.lock(); }
    quint64 sequence() const { return m_sequence; }

    bool isDisposed() const { return m_disposed; }
    bool isDirty() const { return m_dirty; }
    bool hasBuilt() const { return m_built; }

    // Builds on first use and rebuilds when invalidated or a dependency changed.
    // Throws PStateError when disposed or when read by its own build (a cycle).
    void ensureFresh();
    // Marks the element for a rebuild; listened elements rebuild on the next event-loop turn,
    // others on their next read.
    void markDirty(RebuildReason reason);
    void dispose();

    void addListener(std::shared_ptr<Listener> listener);
    // Constant time; the order of the remaining listeners is kept.
    void removeListener(const Listener *listener);
    int listenerCount() const { return m_listenerCount; }
    void setSuspended(Listener &listener, bool suspended);
    // Whether nobody wants this element rebuilt now: it has listeners and each of them is
    // suspended, or is the watch of a dependent that is parked itself. The event-loop flush
    // leaves a parked element stale until one of its listeners wakes up or someone reads it.
    bool isParked() const;

    // Bookkeeping of ContainerCore's flush.
    bool queuedForFlush = false;
    bool queuedForDisposeCheck = false;
    bool parked = false;
    quint64 rebuiltInFlush = 0;

    const std::shared_ptr<RefState> &currentRef() const { return m_ref; }

protected:
    // Builds (again). `ref` is this build's, already current.
    virtual void performBuild(RebuildReason reason, const std::shared_ptr<RefState> &ref) = 0;
    // A new build is about to start with `ref` (notifiers take it as their ref()).
    virtual void onRefChanged(const std::shared_ptr<RefState> &ref) { Q_UNUSED(ref) }
    // After the dispose hooks ran.
    virtual void onDisposed() {}

    void runBuild(RebuildReason reason);

    // Marks the synchronous part of user build code, in which reading this provider is a cycle.
    class BuildingScope
    {
    public:
        explicit BuildingScope(ElementBase &element);
        ~BuildingScope();

    private:
        ElementBase &m_element;
        bool m_previous;
    };

    // Which listeners a round of announce() tells.
    enum class Audience {
        Dependents, // the watches of dependent builds: they only mark their dependents stale
        Others,     // everyone else
    };

    // Tells the listeners of a change by calling `round(audience)` twice: first for the watches
    // of dependents, so that every dependent is stale before any other listener runs (a listener
    // that reads a dependent gets it rebuilt), then for the others. A change announced while the
    // other listeners are being told of an earlier one (a listener changed the state) waits: its
    // dependents are marked at once, the other listeners hear it after the earlier change, in
    // order. `round` owns copies of what it announces.
    template<typename Round>
    void announce(Round round)
    {
        const auto keepAlive = shared_from_this();
        FlushHold hold(*this);
        round(Audience::Dependents);
        if (m_telling) {
            m_pendingRounds.emplace_back([round = std::move(round)]() mutable { round(Audience::Others); });
            return;
        }
        TellingScope telling(*this);
        round(Audience::Others);
        // Oldest first; rounds queued meanwhile come after the batch that queued them.
        while (!m_pendingRounds.empty()) {
            for (auto &next : std::exchange(m_pendingRounds, {}))
                next();
        }
    }

    // Calls `call(listener)` for every listener of the audience; exceptions go to the
    // uncaught-error handler. Listeners added meanwhile are not told; closed ones are skipped.
    template<typename Call>
    void tell(Audience audience, Call call);

    // The retry delay for a failed asynchronous build, or nullopt to give up.
    std::optional<std::chrono::milliseconds> retryDelay(int retryCount, const std::exception_ptr &error) const;
    void scheduleRetry(std::chrono::milliseconds delay, std::function<void()> fire);

private:
    // Holds the container's flush while listeners are told, so that the rebuilds of stale
    // dependents queue behind whatever the listeners queued.
    class FlushHold
    {
    public:
        explicit FlushHold(ElementBase &element);
        ~FlushHold();

    private:
        std::shared_ptr<ContainerCore> m_core;
    };
    class TellingScope
    {
    public:
        explicit TellingScope(ElementBase &element);
        ~TellingScope();

    private:
        ElementBase &m_element;
    };

    static void retire(const std::shared_ptr<RefState> &ref);
    static void reportListenerFailure();
    void refreshDependencies();
    void compactListeners();
    bool isParked(int depth) const;

    // Declared first, released last: keeps a family member's provider object for as long as
    // this element exists.
    std::shared_ptr<const void> m_providerPin;
    const ProviderBase &m_provider;
    std::weak_ptr<ContainerCore> m_container;
    quint64 m_sequence = 0;
    quint64 m_checkedEpoch = 0;
    // In subscription order; a closed listener leaves an empty slot until the next compaction.
    std::vector<std::shared_ptr<Listener>> m_listeners;
    int m_listenerCount = 0;
    int m_suspendedCount = 0;
    int m_dependencyCount = 0; // watches of dependents among the listeners
    int m_tellDepth = 0;
    bool m_telling = false;
    std::vector<std::function<void()>> m_pendingRounds;
    std::shared_ptr<RefState> m_ref;
    RebuildReason m_dirtyReason = RebuildReason::First;
    bool m_built = false;
    bool m_dirty = false;
    bool m_building = false;
    bool m_disposed = false;
};

template<typename Call>
void ElementBase::tell(Audience audience, Call call)
{
    const bool dependents = audience == Audience::Dependents;
    ++m_tellDepth; // no compaction meanwhile: slots stay where they are
    const size_t end = m_listeners.size();
    for (size_t i = 0; i < end && i < m_listeners.size(); ++i) {
        const std::shared_ptr<Listener> listener = m_listeners[i]; // alive while it runs
        if (!listener || !listener->active || listener->dependency != dependents)
            continue;
        try {
            call(*listener);
        } catch (...) {
            reportListenerFailure();
        }
    }
    if (--m_tellDepth == 0)
        compactListeners();
}

// ---- typed listener helpers -------------------------------------------------------------------

template<typename>
inline constexpr bool alwaysFalse = false;

// Calls a listener callback given as (const V *previous, const V &next) or (const V &next).
template<typename V, typename F>
void invokeListener(F &callback, const V *previous, const V &next)
{
    if constexpr (std::is_invocable_v<F &, const V *, const V &>)
        callback(previous, next);
    else if constexpr (std::is_invocable_v<F &, const V &>)
        callback(next);
    else
        static_assert(alwaysFalse<F>, "a listener takes (const V *previous, const V &next) or (const V &next)");
}

template<typename V, typename F>
std::shared_ptr<Listener> makeChangeListener(F callback)
{
    auto listener = std::make_shared<Listener>();
    listener->onChange = [callback = std::move(callback)](const void *previous, const void *next) mutable {
        invokeListener<V>(callback, static_cast<const V *>(previous), *static_cast<const V *>(next));
    };
    return listener;
}

} // namespace PStateDetail
