#include "platform/state/provider_watcher.h"

#include "platform/async/async.h"

ProviderWatcher::ProviderWatcher(ProviderContainer &container, std::function<void()> onChange, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_onChange(std::move(onChange))
{
}

ProviderWatcher::~ProviderWatcher() = default;

void ProviderWatcher::beginRender()
{
    ++m_generation;
    if (m_renderOpen)
        return;
    m_renderOpen = true;
    QMetaObject::invokeMethod(this, &ProviderWatcher::endRender, Qt::QueuedConnection);
}

void ProviderWatcher::endRender()
{
    m_renderOpen = false;
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second.generation != m_generation)
            it = m_watches.erase(it);
        else
            ++it;
    }
}

void ProviderWatcher::scheduleChange()
{
    if (m_changePending)
        return;
    m_changePending = true;
    QMetaObject::invokeMethod(this, &ProviderWatcher::deliverChange, Qt::QueuedConnection);
}

void ProviderWatcher::deliverChange()
{
    m_changePending = false;
    const quint64 generation = m_generation;
    try {
        if (m_onChange)
            m_onChange();
    } catch (...) {
        PAsync::reportUncaughtError(std::current_exception());
    }
    // The render that onChange ran is complete: release what it no longer watched right away,
    // before anything rebuilds a provider that is about to be dropped.
    if (m_renderOpen && m_generation != generation)
        endRender();
    Q_EMIT changed();
}
