#include "platform/state/detail/container_core.h"

#include "platform/errors/exceptions.h"
#include "platform/state/detail/element_base.h"
#include "platform/state/provider_base.h"

#include <QTimer>

#include <algorithm>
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
    if (const auto it = m_elements.find(&provider); it != m_elements.end())
        return *it->second;

    const ProviderOverride *replacement = findOverride(static_cast<const void *>(&provider));
    if (!replacement && provider.family())
        replacement = findOverride(static_cast<const void *>(provider.family()));
    const std::shared_ptr<ElementBase> created =
        replacement ? replacement->createElement(provider) : provider.createElement();

    created->attach(shared_from_this(), ++m_nextSequence);
    m_elements.emplace(&provider, created);
    if (provider.isAutoDispose())
        scheduleDisposeCheck(created); // read once and never listened: goes away again
    return *created;
}

ElementBase *ContainerCore::find(const ProviderBase &provider) const
{
    const auto it = m_elements.find(&provider);
    return it == m_elements.end() ? nullptr : it->second.get();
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
    for (const auto &element : elementsInCreationOrder()) {
        if (element->provider().family() == &family)
            element->markDirty(RebuildReason::Invalidated);
    }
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

void ContainerCore::scheduleDisposeCheck(const std::shared_ptr<ElementBase> &element)
{
    m_disposeCandidates.push_back(element);
    scheduleFlush();
}

void ContainerCore::scheduleTimer(std::chrono::milliseconds delay, std::function<void()> fire)
{
    if (m_disposed)
        return;
    QTimer::singleShot(delay, m_context.get(), std::move(fire));
}

std::vector<std::shared_ptr<ElementBase>> ContainerCore::elementsInCreationOrder() const
{
    std::vector<std::shared_ptr<ElementBase>> elements;
    elements.reserve(m_elements.size());
    for (const auto &entry : m_elements)
        elements.push_back(entry.second);
    std::sort(elements.begin(), elements.end(),
              [](const auto &a, const auto &b) { return a->sequence() < b->sequence(); });
    return elements;
}

// The deferred work of one event-loop turn: listened providers that were invalidated or whose
// dependencies changed rebuild (dependencies first, as a read rebuilds a dirty dependency on the
// spot), and auto-dispose providers left without listeners are disposed. Each element rebuilds
// at most once per turn, so a provider that keeps invalidating itself cannot stall the loop.
void ContainerCore::flush()
{
    m_flushScheduled = false;
    if (m_disposed)
        return;
    const auto keepAlive = shared_from_this();
    std::set<quint64> rebuilt;
    bool again = false;

    for (;;) {
        bool worked = false;
        for (const auto &element : elementsInCreationOrder()) {
            if (m_disposed)
                return;
            if (element->isDisposed() || !element->isDirty() || element->listenerCount() == 0)
                continue;
            if (!rebuilt.insert(element->sequence()).second) {
                again = true;
                continue;
            }
            try {
                element->ensureFresh();
            } catch (...) {
                // A failing build is the element's state; only container-level faults land here.
            }
            worked = true;
        }

        const auto candidates = std::exchange(m_disposeCandidates, {});
        for (const auto &weak : candidates) {
            const auto element = weak.lock();
            if (!element || element->isDisposed() || !element->provider().isAutoDispose()
                || element->listenerCount() > 0)
                continue;
            const auto it = m_elements.find(&element->provider());
            if (it == m_elements.end() || it->second != element)
                continue;
            m_elements.erase(it);
            element->dispose();
            worked = true;
        }
        if (!worked || m_disposed)
            break;
    }
    if (again)
        scheduleFlush();
}

void ContainerCore::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    const auto elements = elementsInCreationOrder();
    m_elements.clear();
    m_disposeCandidates.clear();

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
