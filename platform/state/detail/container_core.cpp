#include "platform/state/detail/container_core.h"

#include "platform/errors/exceptions.h"
#include "platform/state/detail/element_base.h"
#include "platform/state/provider_base.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

namespace PStateDetail {

ContainerCore::ContainerCore(ProviderContainer *facade, std::vector<ProviderOverride> overrides,
                             ProviderContainerOptions options)
    : m_facade(facade)
    , m_overrides(std::move(overrides))
    , m_options(std::move(options))
    , m_context(std::make_unique<QObject>())
{
}

ContainerCore::~ContainerCore()
{
    dispose();
}

const ProviderOverride *ContainerCore::findOverride(const void *target) const
{
    // The last override of a target wins.
    for (auto it = m_overrides.rbegin(); it != m_overrides.rend(); ++it) {
        if (it->target() == target)
            return &*it;
    }
    return nullptr;
}

ElementBase &ContainerCore::element(const ProviderBase &provider)
{
    throwIfDisposed();
    if (ElementBase *existing = m_elements.find(&provider))
        return *existing;

    const ProviderOverride *replacement = findOverride(static_cast<const void *>(&provider));
    if (!replacement && provider.family())
        replacement = findOverride(static_cast<const void *>(provider.family()));
    const std::shared_ptr<ElementBase> created =
        replacement ? replacement->createElement(provider) : provider.createElement();

    created->attach(shared_from_this(), ++m_nextSequence);
    m_elements.insert(&provider, created);
    if (provider.isAutoDispose())
        scheduleDisposeCheck(created); // read once and never listened: goes away again
    return *created;
}

ElementBase *ContainerCore::find(const ProviderBase &provider) const
{
    return m_elements.find(&provider);
}

void ContainerCore::invalidate(const ProviderBase &provider)
{
    if (m_disposed)
        return;
    if (ElementBase *element = find(provider))
        element->markDirty(RebuildReason::Invalidated);
}

void ContainerCore::invalidateFamily(const ProviderFamilyBase &family)
{
    if (m_disposed)
        return;
    std::vector<std::shared_ptr<ElementBase>> members;
    m_elements.forEach([&](const ProviderBase *provider, const std::shared_ptr<ElementBase> &element) {
        if (provider->family() == &family)
            members.push_back(element);
    });
    std::sort(members.begin(), members.end(),
              [](const auto &a, const auto &b) { return a->sequence() < b->sequence(); });
    for (const auto &element : members)
        element->markDirty(RebuildReason::Invalidated);
}

void ContainerCore::releaseFlush()
{
    if (--m_flushHolds > 0 || !m_flushWanted)
        return;
    m_flushWanted = false;
    scheduleFlush();
}

void ContainerCore::scheduleFlush()
{
    if (m_flushScheduled || m_disposed)
        return;
    if (m_flushHolds > 0) {
        m_flushWanted = true;
        return;
    }
    m_flushScheduled = true;
    std::weak_ptr<ContainerCore> weak = shared_from_this();
    QMetaObject::invokeMethod(
        m_context.get(),
        [weak] {
            if (const auto core = weak.lock())
                core->flush();
        },
        Qt::QueuedConnection);
}

bool ContainerCore::LaterCreated::operator()(const std::shared_ptr<ElementBase> &a,
                                             const std::shared_ptr<ElementBase> &b) const
{
    return a->sequence() > b->sequence();
}

void ContainerCore::scheduleRebuild(const std::shared_ptr<ElementBase> &element)
{
    if (m_disposed)
        return;
    if (!element->queuedForFlush) {
        element->queuedForFlush = true;
        m_stale.push(element);
    }
    scheduleFlush();
}

void ContainerCore::wakeParked()
{
    if (m_disposed || m_parked.empty())
        return;
    for (const auto &weak : std::exchange(m_parked, {})) {
        const auto element = weak.lock();
        if (!element)
            continue;
        element->parked = false;
        if (!element->isDisposed() && element->isDirty())
            scheduleRebuild(element);
    }
}

void ContainerCore::scheduleDisposeCheck(const std::shared_ptr<ElementBase> &element)
{
    if (m_disposed)
        return;
    if (!element->queuedForDisposeCheck) {
        element->queuedForDisposeCheck = true;
        m_disposeCandidates.push_back(element);
    }
    scheduleFlush();
}

void ContainerCore::scheduleTimer(std::chrono::milliseconds delay, std::function<void()> fire)
{
    if (m_disposed)
        return;
    QTimer::singleShot(delay, m_context.get(), std::move(fire));
}

// The deferred work of one event-loop turn: listened providers that were invalidated or whose
// dependencies changed rebuild (dependencies first, as a read rebuilds a stale dependency on the
// spot; among the queued ones the first created goes first), and auto-dispose providers left
// without listeners are disposed. Only what was marked since the last turn is looked at. Each
// element rebuilds at most once per turn, so a provider that keeps invalidating itself cannot
// stall the loop: it waits for the next turn. A stale element whose listeners are all suspended
// (hidden pages) is left stale until one of them wakes up or someone reads it.
void ContainerCore::flush()
{
    m_flushScheduled = false;
    if (m_disposed)
        return;
    const auto keepAlive = shared_from_this();
    const quint64 turn = ++m_flushCount;
    std::vector<std::shared_ptr<ElementBase>> nextTurn;

    for (;;) {
        bool worked = false;
        while (!m_stale.empty()) {
            const std::shared_ptr<ElementBase> element = m_stale.top();
            m_stale.pop();
            element->queuedForFlush = false;
            if (element->isDisposed() || !element->isDirty() || element->listenerCount() == 0)
                continue; // nobody listens: rebuilt on its next read
            if (element->isParked()) {
                if (!element->parked) {
                    element->parked = true;
                    m_parked.push_back(element);
                }
                continue;
            }
            if (element->rebuiltInFlush == turn) {
                nextTurn.push_back(element);
                continue;
            }
            element->rebuiltInFlush = turn;
            try {
                element->ensureFresh();
            } catch (...) {
                // A failing build is the element's state; only container-level faults land here.
            }
            if (m_disposed)
                return;
            worked = true;
        }
        if (disposeCandidates())
            worked = true;
        if (!worked || m_disposed)
            break;
    }
    bool again = false;
    for (const auto &element : nextTurn) {
        if (!element->isDisposed() && element->isDirty()) {
            element->queuedForFlush = true;
            m_stale.push(element);
            again = true;
        }
    }
    if (again)
        scheduleFlush();
}

// Disposes the auto-dispose candidates that are still without listeners; true when any went.
bool ContainerCore::disposeCandidates()
{
    bool disposed = false;
    const auto candidates = std::exchange(m_disposeCandidates, {});
    for (const auto &weak : candidates) {
        const auto element = weak.lock();
        if (!element)
            continue;
        element->queuedForDisposeCheck = false;
        if (element->isDisposed() || !element->provider().isAutoDispose() || element->listenerCount() > 0)
            continue;
        if (!m_elements.erase(&element->provider(), element.get()))
            continue;
        element->dispose();
        disposed = true;
        if (m_disposed)
            break;
    }
    return disposed;
}

void ContainerCore::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    std::vector<std::shared_ptr<ElementBase>> elements = m_elements.takeAll();
    std::sort(elements.begin(), elements.end(),
              [](const auto &a, const auto &b) { return a->sequence() < b->sequence(); });
    m_disposeCandidates.clear();
    m_parked.clear();
    m_stale = {};

    // Dependents go before what they depend on, so their dispose hooks still find it intact.
    std::map<const ElementBase *, std::vector<std::shared_ptr<ElementBase>>> dependents;
    for (const auto &element : elements) {
        if (!element->currentRef())
            continue;
        for (const auto &subscription : element->currentRef()->subscriptions) {
            if (const auto owner = subscription->owner.lock())
                dependents[owner.get()].push_back(element);
        }
    }
    std::vector<std::shared_ptr<ElementBase>> order;
    std::set<const ElementBase *> visited;
    std::function<void(const std::shared_ptr<ElementBase> &)> visit = [&](const std::shared_ptr<ElementBase> &element) {
        if (!visited.insert(element.get()).second)
            return;
        for (const auto &dependent : dependents[element.get()])
            visit(dependent);
        order.push_back(element);
    };
    for (const auto &element : elements)
        visit(element);
    for (const auto &element : order)
        element->dispose();
}

void ContainerCore::throwIfDisposed() const
{
    if (m_disposed)
        throw PStateError(QStringLiteral("The ProviderContainer was disposed"));
}

} // namespace PStateDetail
