/*
 * Drives a watcher's render cycle on the Qt event loop. Provider callbacks go through
 * scheduleChange, which queues one deliverChange per turn; deliverChange runs onChange unless the
 * watcher is suspended, in which case m_missedChange remembers the change so it can be replayed on
 * resume. beginRender bumps a generation counter and queues endRender once, and endRender drops
 * every watch not stamped by the latest render. A watcher is suspended when its page is hidden or
 * a hold has it, and applySuspension pushes that state to every watch subscription. Holds form a
 * per-thread stack and release their watchers on destruction or on a widget's first show.
 */
#include "platform/state/provider_watcher.h"

#include "platform/async/async.h"

#include <QEvent>

#include <algorithm>

namespace {

// The innermost open hold on this thread; each hold keeps the one it replaced, so nested holds
// unwind as a stack.
thread_local ProviderWatcherHold *innermostHold = nullptr;

// Releases held watchers on the first Show of the widget it filters; goes with that widget.
class PHeldWatcherRelease : public QObject
{
public:
    PHeldWatcherRelease(QWidget *widget, std::vector<QPointer<ProviderWatcher>> watchers,
                        std::function<void(ProviderWatcher *)> release)
        : QObject(widget)
        , m_watchers(std::move(watchers))
        , m_release(std::move(release))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Checks the parent, so only the widget this object was made for can release the watchers.
        if (watched == parent() && (event->type() == QEvent::Show || event->type() == QEvent::ShowToParent)) {
            watched->removeEventFilter(this);
            // Taken out of the member so each watcher is released at most once by this object.
            const std::vector<QPointer<ProviderWatcher>> watchers = std::exchange(m_watchers, {});
            for (const QPointer<ProviderWatcher> &watcher : watchers) {
                if (watcher)
                    m_release(watcher);
            }
            // deleteLater rather than delete, because this object's own eventFilter is still
            // running.
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<QPointer<ProviderWatcher>> m_watchers;
    std::function<void(ProviderWatcher *)> m_release;
};

} // namespace

ProviderWatcher::ProviderWatcher(ProviderContainer &container, std::function<void()> onChange, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_onChange(std::move(onChange))
{
    // A watcher built while a hold is open starts held and is registered with the innermost hold,
    // which releases it later.
    if (ProviderWatcherHold *hold = ProviderWatcherHold::current()) {
        m_held = true;
        hold->adopt(this);
    }
}

ProviderWatcher::~ProviderWatcher() = default;

void ProviderWatcher::beginRender()
{
    // Every call bumps the generation, even with a render already open, so watches stamped by an
    // earlier render stop matching.
    ++m_generation;
    if (m_renderOpen)
        return;
    m_renderOpen = true;
    // endRender is queued once per open render; another beginRender before it runs only bumps the
    // generation.
    QMetaObject::invokeMethod(this, &ProviderWatcher::endRender, Qt::QueuedConnection);
}

void ProviderWatcher::endRender()
{
    m_renderOpen = false;
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        // A watch with another generation was not touched by the latest render; erasing it
        // destroys its subscription, which closes it.
        if (it->second.generation != m_generation)
            it = m_watches.erase(it);
        else
            ++it;
    }
}

void ProviderWatcher::followVisibility(QWidget *page)
{
    if (m_page == page)
        return;
    if (m_page)
        m_page->removeEventFilter(this);
    m_page = page;
    if (!page) {
        setSuspended(false);
        return;
    }
    page->installEventFilter(this);
    // isHidden is also true for a page never shown, so the explicit show/hide attribute limits
    // suspension to pages that were actually hidden.
    setSuspended(page->isHidden() && page->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

bool ProviderWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::ShowToParent: // shown explicitly, maybe before its window is
            setSuspended(false);
            break;
        case QEvent::Hide:
        case QEvent::HideToParent: // hidden explicitly, maybe before it was ever shown
            setSuspended(true);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ProviderWatcher::setSuspended(bool suspended)
{
    // Repeated Show or Hide events with no change of state propagate nothing.
    if (m_suspended == suspended)
        return;
    m_suspended = suspended;
    applySuspension();
}

void ProviderWatcher::release()
{
    // Clears only the hold; a watcher whose page is hidden stays suspended.
    if (!m_held)
        return;
    m_held = false;
    applySuspension();
}

void ProviderWatcher::applySuspension()
{
    const bool suspended = isSuspended();
    // Waking the watches first queues the rebuild of what went stale meanwhile ahead of the
    // render below, so that the render reads rebuilt providers and comes once.
    for (auto &entry : m_watches)
        entry.second.subscription.setSuspended(suspended);
    // A change skipped while suspended is replayed on resume; the exchange clears the flag, so it
    // is replayed once.
    if (!suspended && std::exchange(m_missedChange, false))
        scheduleChange();
}

void ProviderWatcher::scheduleChange()
{
    // Suspended: remember the change instead of queueing it, so that resuming renders once.
    if (isSuspended()) {
        m_missedChange = true;
        return;
    }
    // Coalesces: every change until deliverChange runs shares one queued call.
    if (m_changePending)
        return;
    m_changePending = true;
    QMetaObject::invokeMethod(this, &ProviderWatcher::deliverChange, Qt::QueuedConnection);
}

void ProviderWatcher::deliverChange()
{
    m_changePending = false;
    // The watcher may have been suspended between scheduling and delivery, so the check is
    // repeated.
    if (isSuspended()) {
        m_missedChange = true;
        return;
    }
    // Saved so a render run by onChange (through beginRender or watch) can be detected; only then
    // is the open render closed early.
    const quint64 generation = m_generation;
    try {
        if (m_onChange)
            m_onChange();
    } catch (...) {
        // An exception from onChange is reported instead of reaching the event loop, and changed()
        // is still emitted.
        PAsync::reportUncaughtError(std::current_exception());
    }
    // The render that onChange ran is complete: release what it no longer watched right away,
    // before anything rebuilds a provider that is about to be dropped.
    if (m_renderOpen && m_generation != generation)
        endRender();
    Q_EMIT changed();
}

ProviderWatcherHold::ProviderWatcherHold()
    : m_outer(innermostHold)
{
    innermostHold = this;
}

ProviderWatcherHold::~ProviderWatcherHold()
{
    // Restores the outer hold only when this one is innermost.
    if (innermostHold == this)
        innermostHold = m_outer;
    // Watchers not handed over by releaseWhenShown are released now; QPointer skips those already
    // destroyed.
    for (const QPointer<ProviderWatcher> &watcher : m_watchers) {
        if (watcher)
            watcher->release();
    }
}

ProviderWatcherHold *ProviderWatcherHold::current()
{
    return innermostHold;
}

void ProviderWatcherHold::adopt(ProviderWatcher *watcher)
{
    m_watchers.emplace_back(watcher);
}

void ProviderWatcherHold::releaseWhenShown(QWidget *widget)
{
    std::vector<QPointer<ProviderWatcher>> watchers = std::exchange(m_watchers, {});
    // Drops watchers destroyed since they were adopted.
    std::erase_if(watchers, [](const QPointer<ProviderWatcher> &watcher) { return !watcher; });
    if (watchers.empty())
        return;
    // With no widget there is nothing to wait for, so the watchers are released at once.
    if (!widget) {
        for (const QPointer<ProviderWatcher> &watcher : watchers)
            watcher->release();
        return;
    }
    // The release object is parented to the widget, so if the widget is never shown it is
    // destroyed with it and the watchers stay held.
    new PHeldWatcherRelease(widget, std::move(watchers), [](ProviderWatcher *watcher) { watcher->release(); });
}
