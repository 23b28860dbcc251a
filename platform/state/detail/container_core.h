#pragma once

#include "platform/state/detail/element_table.h"
#include "platform/state/provider_container_options.h"
#include "platform/state/provider_override.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

class ProviderBase;
class ProviderContainer;
class ProviderFamilyBase;

namespace PStateDetail {

class ElementBase;

// The shared part of a ProviderContainer: its elements, overrides and the deferred work (rebuilds
// of listened providers, auto-dispose checks, retries) that runs on the next event-loop turn.
// Elements and refs hold it weakly, so nothing touches a container that is gone.
class ContainerCore : public std::enable_shared_from_this<ContainerCore>
{
public:
    ContainerCore(ProviderContainer *facade, std::vector<ProviderOverride> overrides, ProviderContainerOptions options);
    ~ContainerCore();

    // The provider's element, created (not yet built) on first use. Throws PStateError once the
    // container is disposed.
    ElementBase &element(const ProviderBase &provider);
    ElementBase *find(const ProviderBase &provider) const;

    void invalidate(const ProviderBase &provider);
    void invalidateFamily(const ProviderFamilyBase &family);

    void scheduleFlush();
    // While held, a requested flush waits; the last release schedules it. Used while listeners are
    // told of a change, so that the rebuilds of stale dependents queue behind whatever the
    // listeners queued (a screen that stops watching a provider is not rebuilt for it first).
    void holdFlush() { ++m_flushHolds; }
    void releaseFlush();
    // Counts markDirty() calls: while it is unchanged, no provider became stale.
    quint64 dirtyEpoch() const { return m_dirtyEpoch; }
    void noteDirty() { ++m_dirtyEpoch; }
    // The element became stale: rebuilt on the next event-loop turn when someone listens.
    void scheduleRebuild(const std::shared_ptr<ElementBase> &element);
    // A listener woke up (a page was shown): stale elements the flush left because nobody
    // looked get another chance on the next turn.
    void wakeParked();
    void scheduleDisposeCheck(const std::shared_ptr<ElementBase> &element);
    void scheduleTimer(std::chrono::milliseconds delay, std::function<void()> fire);

    void dispose();
    bool isDisposed() const { return m_disposed; }
    void throwIfDisposed() const;

    const ProviderContainerOptions &options() const { return m_options; }
    ProviderContainer *facade() const { return m_facade; }
    void detachFacade() { m_facade = nullptr; }

private:
    // Orders the stale queue: the element created first comes first.
    struct LaterCreated
    {
        bool operator()(const std::shared_ptr<ElementBase> &a, const std::shared_ptr<ElementBase> &b) const;
    };

    void flush();
    bool disposeCandidates();
    const ProviderOverride *findOverride(const void *target) const;

    ProviderContainer *m_facade;
    std::vector<ProviderOverride> m_overrides;
    ProviderContainerOptions m_options;
    ElementTable m_elements;
    // Elements marked stale since the last flush, each once.
    std::priority_queue<std::shared_ptr<ElementBase>, std::vector<std::shared_ptr<ElementBase>>, LaterCreated> m_stale;
    // Stale elements the flush left because all their listeners were suspended.
    std::vector<std::weak_ptr<ElementBase>> m_parked;
    std::vector<std::weak_ptr<ElementBase>> m_disposeCandidates;
    quint64 m_flushCount = 0;
    std::unique_ptr<QObject> m_context; // receiver of queued work; gone with the container
    quint64 m_nextSequence = 0;
    quint64 m_dirtyEpoch = 1;
    bool m_flushScheduled = false;
    int m_flushHolds = 0;
    bool m_flushWanted = false;
    bool m_disposed = false;
};

} // namespace PStateDetail
