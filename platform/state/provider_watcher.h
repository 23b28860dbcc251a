#pragma once

#include "platform/state/provider_container.h"
#include "platform/state/provider_subscription.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

// Connects a screen to the providers it shows. The widget owns a watcher, watches providers in
// its render(), and the watcher calls `onChange` (normally the widget's render) when any of them
// changes: queued on the event loop, several changes of one turn coalesced, never while a render
// is running.
//
//     PDashboardPage::PDashboardPage(ProviderContainer &container, QWidget *parent)
//         : QWidget(parent)
//         , m_watcher(container, [this] { render(); })
//     {
//         ... build the child widgets ...
//         render();
//     }
//
//     void PDashboardPage::render()
//     {
//         m_watcher.beginRender();
//         const AsyncValue<DashboardStats> stats = m_watcher.watch(dashboardNotifierProvider);
//         ...
//     }
//
// Watches are per render: a provider the latest render no longer watched is released (an
// AutoDispose provider may then go away) right after a render run by onChange, or at the end of
// the event-loop turn for a render started elsewhere (construction, language change). watch()
// opens a render by itself when none is open; beginRender() at the top of render() also covers a
// render that watches nothing. Destroying the watcher (with its widget) releases everything. The container
// must outlive the watcher.
//
// A hidden page does no work: with followVisibility(page) the watcher is suspended while the page
// is hidden. Suspended, it does not call onChange, and its watches do not make the container
// rebuild the watched providers on the event-loop turn (a hidden page starts no request); the
// providers stay alive. When the page is shown again, what went stale meanwhile rebuilds on the
// next turn and the page renders once if anything changed.
class ProviderWatcher : public QObject
{
    Q_OBJECT

public:
    ProviderWatcher(ProviderContainer &container, std::function<void()> onChange, QObject *parent = nullptr);
    ~ProviderWatcher() override;

    void beginRender();

    // Suspends the watcher while `page` is hidden (Hide/Show events) and resumes it when it is
    // shown. A page hidden explicitly (a stacked page under the current one) starts suspended; a
    // page that was never shown or hidden counts as shown.
    void followVisibility(QWidget *page);
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

    // The provider's state; a later change calls onChange.
    template<typename P>
    typename P::State watch(const P &provider)
    {
        if (!m_renderOpen)
            beginRender();
        Watch &entry = m_watches[&provider];
        if (!entry.subscription.isActive()) {
            entry.subscription = m_container.listen(provider, [this](const auto &) { scheduleChange(); });
            entry.subscription.setSuspended(m_suspended);
        }
        entry.generation = m_generation;
        return m_container.read(provider);
    }

    // The provider's state, without a dependency.
    template<typename P>
    typename P::State read(const P &provider)
    {
        return m_container.read(provider);
    }

    // Calls `callback` directly on every change (see ProviderContainer::listen) for as long as the
    // watcher lives; for side effects such as toasts.
    template<typename P, typename F>
    void listen(const P &provider, F callback, bool fireImmediately = false)
    {
        m_listens.push_back(m_container.listen(provider, std::move(callback), fireImmediately));
    }

    ProviderContainer &container() const { return m_container; }
    // Providers watched by the latest render(s) and not yet released.
    int watchedCount() const { return int(m_watches.size()); }

Q_SIGNALS:
    // Emitted right after onChange ran.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Watch
    {
        ProviderSubscription subscription;
        quint64 generation = 0;
    };

    void scheduleChange();
    void deliverChange();
    void endRender();

    ProviderContainer &m_container;
    std::function<void()> m_onChange;
    QPointer<QWidget> m_page;
    std::map<const ProviderBase *, Watch> m_watches;
    std::vector<ProviderSubscription> m_listens;
    quint64 m_generation = 0;
    bool m_renderOpen = false;
    bool m_changePending = false;
    bool m_suspended = false;
    // A change arrived while suspended: render when resumed.
    bool m_missedChange = false;
};
