#pragma once

#include "platform/state/provider_container.h"
#include "platform/state/provider_subscription.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <type_traits>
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
//
// A page built out of sight starts held (see ProviderWatcherHold): until it is first shown its
// watcher is suspended and its watches build nothing. A held watch gives the provider's state when
// it is built and up to date, and plain loading for an asynchronous provider that is not (never
// built, or stale); a synchronous provider is read as usual. Once the page shows, the watcher
// renders again and its watches read for real.
class ProviderWatcherHold;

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
    // Suspended by visibility or by a hold: a render now only shows what is already there.
    bool isSuspended() const { return m_suspended || m_held; }
    bool isHeld() const { return m_held; }

    // The provider's state; a later change calls onChange.
    template<typename P>
    typename P::State watch(const P &provider)
    {
        if (!m_renderOpen)
            beginRender();
        if constexpr (IsAsyncValue<typename P::State>::value) {
            if (m_held && !m_container.peek(provider)) {
                // Building it would start its work: it is read when the page shows.
                m_missedChange = true;
                return P::State::loading();
            }
        }
        Watch &entry = m_watches[&provider];
        if (!entry.subscription.isActive()) {
            entry.subscription = m_container.listen(provider, [this](const auto &) { scheduleChange(); });
            entry.subscription.setSuspended(isSuspended());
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
    friend class ProviderWatcherHold;

    template<typename S>
    struct IsAsyncValue : std::false_type
    {
    };
    template<typename T>
    struct IsAsyncValue<AsyncValue<T>> : std::true_type
    {
    };

    struct Watch
    {
        ProviderSubscription subscription;
        quint64 generation = 0;
    };

    void scheduleChange();
    void deliverChange();
    void endRender();
    void release();
    void applySuspension();

    ProviderContainer &m_container;
    std::function<void()> m_onChange;
    QPointer<QWidget> m_page;
    std::map<const ProviderBase *, Watch> m_watches;
    std::vector<ProviderSubscription> m_listens;
    quint64 m_generation = 0;
    bool m_renderOpen = false;
    bool m_changePending = false;
    bool m_suspended = false;
    bool m_held = false;
    // A change arrived while suspended: render when resumed.
    bool m_missedChange = false;
};

// Holds every ProviderWatcher made while it is open (on this thread): a held watcher is suspended
// and builds nothing until releaseWhenShown's widget is first shown. The router opens one around
// the build of a page that is not going to be on top, so that such a page asks nothing of the
// backend and renders nothing new until it is shown. Holds nest; a watcher belongs to the
// innermost one.
//
//     ProviderWatcherHold hold;
//     QWidget *page = builder(...);
//     hold.releaseWhenShown(page);
class ProviderWatcherHold
{
public:
    ProviderWatcherHold();
    ~ProviderWatcherHold(); // releases at once what releaseWhenShown did not take over
    ProviderWatcherHold(const ProviderWatcherHold &) = delete;
    ProviderWatcherHold &operator=(const ProviderWatcherHold &) = delete;

    // The watchers made so far are released when `widget` is first shown (Show or ShowToParent);
    // they stay held while it is not, and go with it. Later watchers of this hold are held too.
    void releaseWhenShown(QWidget *widget);

private:
    friend class ProviderWatcher;
    static ProviderWatcherHold *current();
    void adopt(ProviderWatcher *watcher);

    ProviderWatcherHold *m_outer = nullptr;
    std::vector<QPointer<ProviderWatcher>> m_watchers;
};
