/*
 * Keeps a stack of entries, each a page with its route state, the shells it sits in and an
 * optional promise, and shows that stack in a QStackedWidget view that this router owns. Every
 * public action is queued through run(), so each operation finishes before the next starts, even
 * when one is triggered from inside another. A location is resolved through the route matcher and
 * the optional redirect callback into target entries. replaceStack then keeps the pages it can
 * reuse, and commit builds missing pages and shells, lays out every host, discards leftovers,
 * hands new states to PRoutePage widgets, moves the focus and emits locationChanged. A pushed
 * entry's promise completes when that entry leaves the stack: with pop's result when it is popped,
 * and with nullopt if the router is destroyed first.
 */
#include "platform/router/declarative_router.h"

#include "platform/errors/exceptions.h"
#include "platform/router/route_matcher.h"
#include "platform/router/route_page.h"
#include "platform/state/provider_watcher.h"
#include "platform/widgets/reading_order.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

Q_LOGGING_CATEGORY(lcRouter, "parlivo.router")

namespace {

// Property set on the view that points back to its router; of() looks for it on a widget and its
// ancestors.
constexpr char kRouterProperty[] = "pRouter";

// Turns the shared future into a QCoro::Task for push callers; the task finishes only once the
// promise is completed.
QCoro::Task<PDeclarativeRouter::Result> awaitResult(PSharedFuture<PDeclarativeRouter::Result> result)
{
    co_return co_await result;
}

// Used when the options have no notFoundBuilder. The error is shown as plain text, so markup in it
// is not interpreted.
QWidget *defaultNotFoundPage(const PRouteState &state, const PBuildContext &context)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pRouterNotFoundPage"));
    auto *title = new QLabel(QStringLiteral("Page not found"), page);
    title->setObjectName(QStringLiteral("pRouterNotFoundTitle"));
    auto *reason = new QLabel(state.error, page);
    reason->setObjectName(QStringLiteral("pRouterNotFoundReason"));
    reason->setTextFormat(Qt::PlainText);
    reason->setWordWrap(true);
    auto *home = new QPushButton(QStringLiteral("Home"), page);
    home->setObjectName(QStringLiteral("pRouterNotFoundHome"));
    // The button holds a QPointer, so a click after the router is gone does nothing.
    QObject::connect(home, &QPushButton::clicked, page, [router = QPointer<PDeclarativeRouter>(context.router())] {
        if (router)
            router->go(QStringLiteral("/"));
    });

    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(reason, 0, Qt::AlignHCenter);
    layout->addWidget(home, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

} // namespace

PDeclarativeRouter::PDeclarativeRouter(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Routes are checked before anything is built.
    PRouteMatcher::validate(m_options.routes);
    if (!m_options.notFoundBuilder)
        m_options.notFoundBuilder = defaultNotFoundPage;
    std::sort(m_options.breakpoints.begin(), m_options.breakpoints.end());

    // The view has no parent; the destructor deletes it.
    m_view = new QStackedWidget;
    m_view->setObjectName(QStringLiteral("pRouterView"));
    // Lets of() find this router from any widget placed inside the view.
    m_view->setProperty(kRouterProperty, QVariant::fromValue(static_cast<QObject *>(this)));

    const QString initial = m_options.initialLocation;
    // Goes through run like every other operation; nothing is queued yet, so it runs before the
    // constructor returns.
    run([this, initial] { navigate(initial, QStringLiteral("start"), std::nullopt); });
}

PDeclarativeRouter::~PDeclarativeRouter()
{
    disconnect(m_refreshConnection);
    // Deleting the view also deletes the pages and shells that were added to it or to its hosts.
    delete m_view;
    // Whoever waits for a pushed page hears "nothing", once the router is gone.
    std::vector<PPromise<Result>> waiting;
    for (const Entry &entry : m_stack) {
        if (entry.result)
            waiting.push_back(*entry.result);
    }
    // Completion is deferred to the event loop, so continuations do not run inside the destructor.
    // Without an application instance, the promises are left as they are.
    if (!waiting.empty() && QCoreApplication::instance()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [waiting]() mutable {
            for (PPromise<Result> &result : waiting)
                result.tryComplete(std::nullopt);
        });
    }
}

QWidget *PDeclarativeRouter::view() const
{
    return m_view;
}

// Stops at the first widget that carries the property, normally the view. Returns null when no
// ancestor has the property, or when the stored object is not a router.
PDeclarativeRouter *PDeclarativeRouter::of(const QWidget *widget)
{
    for (const QWidget *current = widget; current; current = current->parentWidget()) {
        const QVariant router = current->property(kRouterProperty);
        if (router.isValid())
            return qobject_cast<PDeclarativeRouter *>(router.value<QObject *>());
    }
    return nullptr;
}

void PDeclarativeRouter::go(const QString &location)
{
    run([this, location] { navigate(location, QStringLiteral("go"), std::nullopt); });
}

// The promise is copied into the queued operation and stored in the pushed entry; the returned
// task finishes when that entry is dropped.
QCoro::Task<PDeclarativeRouter::Result> PDeclarativeRouter::push(const QString &location)
{
    PPromise<Result> result;
    run([this, location, result] { navigate(location, QStringLiteral("push"), result); });
    return awaitResult(result.future());
}

QCoro::Task<PDeclarativeRouter::Result> PDeclarativeRouter::pushPage(QWidget *page)
{
    // A page pushed without a placement shows inside the current top entry's shells.
    return pushPage(page, PagePlacement::inShell);
}

QCoro::Task<PDeclarativeRouter::Result> PDeclarativeRouter::pushPage(QWidget *page, PagePlacement placement)
{
    // Throws at once, before anything is queued.
    if (!page)
        throw PArgumentError(QStringLiteral("pushPage needs a page"), QStringLiteral("page"));
    PPromise<Result> result;
    // The page may be deleted before the queued operation runs; in that case the caller gets
    // nullopt and the stack is left unchanged.
    run([this, guarded = QPointer<QWidget>(page), result, placement]() mutable {
        if (!guarded) {
            result.tryComplete(std::nullopt);
            return;
        }
        Entry entry;
        entry.state = m_stack.back().state; // the location stays; no route means it is never taken over
        if (placement == PagePlacement::inShell)
            entry.shells = m_stack.back().shells;
        entry.page = guarded;
        entry.result = result;
        log(QStringLiteral("PDeclarativeRouter.pushPage: ") + pathForLogging(entry.state.location));
        std::vector<Entry> next = std::move(m_stack);
        next.push_back(std::move(entry));
        commit(std::move(next), {});
    });
    return awaitResult(result.future());
}

void PDeclarativeRouter::pop(Result result)
{
    run([this, result] {
        // The bottom entry is never popped; popping a one-entry stack only logs.
        if (m_stack.size() < 2) {
            log(QStringLiteral("PDeclarativeRouter.pop: nothing to pop at ") + pathForLogging(currentLocation()));
            return;
        }
        std::vector<Entry> next = std::move(m_stack);
        std::vector<Entry> dropped;
        dropped.push_back(std::move(next.back()));
        next.pop_back();
        log(QStringLiteral("PDeclarativeRouter.pop: ") + pathForLogging(next.back().state.location));
        // commit completes the dropped entry's promise with result, after the new top is in place.
        commit(std::move(next), std::move(dropped), result);
    });
}

// Same condition that pop checks.
bool PDeclarativeRouter::canPop() const
{
    return m_stack.size() > 1;
}

QString PDeclarativeRouter::currentLocation() const
{
    return m_stack.empty() ? QString() : m_stack.back().state.location;
}

PRouteState PDeclarativeRouter::currentState() const
{
    return m_stack.empty() ? PRouteState() : m_stack.back().state;
}

QWidget *PDeclarativeRouter::currentPage() const
{
    return m_stack.empty() ? nullptr : m_stack.back().page.data();
}

// Resolves the current location again, since redirects may now answer differently. The stack is
// replaced only when the resulting location or error differs; otherwise no page is rebuilt.
void PDeclarativeRouter::refresh()
{
    run([this] {
        if (m_stack.empty())
            return;
        const PRouteState current = m_stack.back().state;
        log(QStringLiteral("PDeclarativeRouter.refresh: ") + pathForLogging(current.location));
        Target target = resolve(current.location);
        if (target.state.location == current.location && target.state.error == current.error)
            return;
        replaceStack(std::move(target));
    });
}

// Cuts at the first "?", "#" or their percent-encoded forms (case-insensitive), so queries and
// fragments stay out of the log. Example: "/a/b%3Fx=1#y" gives "/a/b", and "?q" gives "/".
QString PDeclarativeRouter::pathForLogging(const QString &location)
{
    qsizetype cut = location.size();
    for (const QLatin1String mark : {QLatin1String("?"), QLatin1String("#"), QLatin1String("%3f"), QLatin1String("%23")}) {
        const qsizetype at = location.indexOf(mark, 0, Qt::CaseInsensitive);
        if (at >= 0)
            cut = std::min(cut, at);
    }
    const QString path = location.left(cut);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// If an operation is already running (for example go called from a builder or a signal handler),
// the new one waits in m_pending and the outer loop runs it afterwards. Reset clears m_running
// even if an operation throws; operations still queued then run on the next call.
void PDeclarativeRouter::run(std::function<void()> operation)
{
    m_pending.push_back(std::move(operation));
    if (m_running)
        return;
    m_running = true;
    struct Reset
    {
        bool &running;
        ~Reset() { running = false; }
    } reset{m_running};
    while (!m_pending.empty()) {
        // The operation is moved out and popped before it is called, so operations it queues are
        // appended behind it.
        const std::function<void()> next = std::move(m_pending.front());
        m_pending.pop_front();
        next();
    }
}

void PDeclarativeRouter::navigate(const QString &location, const QString &verb, std::optional<PPromise<Result>> pushResult)
{
    // The verb names the caller in the log: start, go or push.
    log(QStringLiteral("PDeclarativeRouter.%1: %2").arg(verb, pathForLogging(location)));
    Target target = resolve(location);
    if (!target.state.error.isEmpty())
        log(QStringLiteral("PDeclarativeRouter.notFound: ") + target.state.error);

    // start and go replace the whole stack with the resolved chain.
    if (!pushResult) {
        replaceStack(std::move(target));
        return;
    }
    // A push adds the page of the location's own route only.
    Entry entry = std::move(target.entries.back());
    // The key is unique to each push, so replaceStack never matches a pushed page with a resolved
    // entry; a later go drops it.
    entry.state.pageKey = QStringLiteral("push:%1").arg(++m_pushCount);
    entry.result = std::move(pushResult);
    std::vector<Entry> next = std::move(m_stack);
    next.push_back(std::move(entry));
    commit(std::move(next), {});
}

// A page that did not read the width has no band, so it is always reused. Example: a page built in
// band 1 whose location changed while the width is now in band 2 is rebuilt. The same page is kept
// if its state is unchanged.
void PDeclarativeRouter::replaceStack(Target target)
{
    // Keep every page found again under the same key and route, unless it was chosen for a width
    // on the other side of a breakpoint and now has to show another location.
    const int currentBand = band(m_view->width());
    std::vector<Entry> previous = std::move(m_stack);
    for (Entry &entry : target.entries) {
        for (Entry &old : previous) {
            // Skips old entries whose page was already taken, that have no route (pushPage
            // entries), or whose route or key differ.
            if (!old.page || !old.routeId || old.routeId != entry.routeId || old.state.pageKey != entry.state.pageKey)
                continue;
            const bool changed = !(old.state == entry.state);
            // The new entry is left without a page, so commit builds it; the old page stays in
            // previous and is discarded.
            if (changed && old.band && *old.band != currentBand)
                break;
            entry.page = old.page;
            entry.band = old.band;
            entry.stateChanged = changed;
            // Clearing it stops a page from being claimed twice; whatever is still in previous is
            // what commit discards.
            old.page = nullptr;
            break;
        }
    }
    commit(std::move(target.entries), std::move(previous));
}

// Follows redirects until the callback returns nothing or the same location. Example with
// redirectLimit 2: /a→/b→/c→/d makes visited hold four locations, and 3 > 2 fails. /a→/b→/a fails
// as "Redirect loop: /a -> /b -> /a". Every failure reports the location first asked for.
PDeclarativeRouter::Target PDeclarativeRouter::resolve(const QString &location)
{
    PRouteState located = PRouteState::fromLocation(location);
    QStringList visited{located.location};
    while (true) {
        Target target = targetFor(located);
        if (!m_options.redirect)
            return target;

        std::optional<QString> redirected;
        try {
            redirected = m_options.redirect(target.state);
        } catch (...) {
            // A throwing redirect callback becomes a not-found page, not an exception for the
            // caller.
            return failure(visited.first(), QStringLiteral("Redirect failed at ") + pathForLogging(located.location));
        }
        if (!redirected)
            return target;
        PRouteState next = PRouteState::fromLocation(*redirected);
        if (next.location == located.location)
            return target;

        log(QStringLiteral("PDeclarativeRouter.redirect: %1 -> %2").arg(pathForLogging(located.location), pathForLogging(next.location)));
        const bool loop = visited.contains(next.location);
        visited.append(next.location);
        if (loop || visited.size() - 1 > m_options.redirectLimit) {
            QStringList trail;
            for (const QString &step : std::as_const(visited))
                trail.append(pathForLogging(step));
            const QString reason = loop ? QStringLiteral("Redirect loop: ") : QStringLiteral("Too many redirects: ");
            return failure(visited.first(), reason + trail.join(QStringLiteral(" -> ")));
        }
        located = std::move(next);
    }
}

// Shell levels create no entry themselves; each entry records the shells matched above it,
// outermost first.
PDeclarativeRouter::Target PDeclarativeRouter::targetFor(const PRouteState &located) const
{
    const std::optional<PRouteMatcher::Match> match = PRouteMatcher::match(m_options.routes, located.path);
    if (!match)
        return failure(located.location, QStringLiteral("No route for ") + pathForLogging(located.location));

    // The page of the matched route gets the whole location; each page below it gets the
    // location it would have on its own (its matched path, without query or fragment).
    Target target;
    QList<PRoute> shells;
    for (const PRouteMatcher::Level &level : match->levels) {
        if (level.route.isShell()) {
            shells.append(level.route);
            continue;
        }
        // A route above the shells puts its page, and those of the routes below it, in the view.
        if (level.route.flags().testFlag(PRoute::AboveShells))
            shells.clear();
        // Compares addresses to tell whether this is the last, fully matched level.
        const bool matched = &level == &match->levels.last();
        Entry entry;
        entry.state = matched ? located : PRouteState::fromLocation(level.matchedLocation);
        entry.state.matchedLocation = level.matchedLocation;
        entry.state.fullPath = level.fullPath;
        // With KeepPageAcrossParameters the key is fullPath instead of matchedLocation.
        // replaceStack only reuses a page whose key stays equal.
        entry.state.pageKey = level.route.flags().testFlag(PRoute::KeepPageAcrossParameters) ? level.fullPath
                                                                                              : level.matchedLocation;
        entry.state.pathParameters = level.pathParameters;
        entry.routeId = level.route.id();
        entry.builder = level.route.builder();
        entry.shells = shells;
        target.entries.push_back(std::move(entry));
    }
    target.state = target.entries.back().state;
    return target;
}

// A single entry built by notFoundBuilder. Its key depends only on the path, so repeated failures
// at one path give equal keys.
PDeclarativeRouter::Target PDeclarativeRouter::failure(const QString &location, const QString &error) const
{
    Entry entry;
    entry.state = PRouteState::fromLocation(location);
    entry.state.pageKey = QStringLiteral("error:") + entry.state.path;
    entry.state.error = error;
    entry.builder = m_options.notFoundBuilder;
    Target target;
    target.state = entry.state;
    target.entries.push_back(std::move(entry));
    return target;
}

// Central step of every change to the stack: install it, build what is missing, lay it out,
// discard leftovers, notify, move the focus, signal, then complete the dropped promises.
void PDeclarativeRouter::commit(std::vector<Entry> next, std::vector<Entry> dropped, Result poppedResult)
{
    // A page that comes on top takes the keyboard focus that was on the page it covers or replaces.
    const QPointer<QWidget> previousTop = m_topPage;
    // Captured before anything changes, because layout and discards can move or drop the focus.
    const QWidget *focused = QApplication::focusWidget();
    const bool focusOnPage = focused && previousTop && (focused == previousTop || previousTop->isAncestorOf(focused));
    const bool focusInView = focused && m_view && m_view->isAncestorOf(focused);

    m_stack = std::move(next);
    // Shells must exist before pages are built and laid out, since hostFor looks them up. Unused
    // shells are discarded only after layout.
    const std::vector<QPointer<QWidget>> unusedShells = ensureShells();
    for (Entry &entry : m_stack) {
        // Every entry below the top is built held.
        if (!entry.page)
            buildPage(entry, &entry != &m_stack.back());
    }
    // A page that comes on top keeps the focus where it had it (a page returned to) or where it
    // put it itself (its first field).
    QWidget *top = m_stack.empty() ? nullptr : m_stack.back().page.data();
    // Read before layout, while it is still the page's own remembered focus child; it is set only
    // when a different page comes on top.
    const QPointer<QWidget> chosen = top && top != previousTop ? top->focusWidget() : nullptr;
    // What stays is shown (or hidden) before anything goes, so no page or shell that leaves
    // uncovers another one on its way out.
    layoutStack();
    for (const Entry &entry : dropped) {
        if (entry.page)
            discard(entry.page);
    }
    for (const QPointer<QWidget> &shell : unusedShells) {
        if (shell)
            discard(shell);
    }

    // The pages and shells that stayed hear their new state.
    for (Entry &entry : m_stack) {
        // Resetting the flag means each state change is delivered once.
        if (std::exchange(entry.stateChanged, false)) {
            if (auto *page = dynamic_cast<PRoutePage *>(entry.page.data()))
                page->setRouteState(entry.state);
        }
    }
    // Each shell follows the state of the topmost entry inside it, and is told only when that
    // state changes.
    for (auto &[id, shell] : m_shells) {
        const PRouteState state = topStateIn(id);
        if (state == shell.state)
            continue;
        shell.state = state;
        if (auto *page = dynamic_cast<PRoutePage *>(shell.widget.data()))
            page->setRouteState(state);
    }

    m_topPage = top;
    if (top && top != previousTop) {
        // Also when the focus went with what left (a shell's sidebar on the way out).
        const QWidget *nowFocused = QApplication::focusWidget();
        // The focus moves only if it was on the previous top page, or was in the view and is now
        // lost or hidden. A focus outside the view is left alone.
        if (focusOnPage || (focusInView && (!nowFocused || !nowFocused->isVisible()))) {
            // Not where it had it when that no longer takes the keyboard (a list whose last item
            // went meanwhile).
            if (chosen && chosen->isVisibleTo(chosen->window()) && top->isAncestorOf(chosen)
                && (PReadingOrder::isStop(chosen) || chosen == PReadingOrder::landing(top)))
                chosen->setFocus(Qt::OtherFocusReason);
            else
                PReadingOrder::landFocus(top);
        }
    }

    // Emitted only when the location differs from the last one emitted.
    const QString location = currentLocation();
    if (location != m_lastLocation) {
        m_lastLocation = location;
        emit locationChanged(location);
    }
    // Done last, once the stack, the view and the focus reflect the change. tryComplete leaves an
    // already completed promise untouched.
    for (Entry &entry : dropped) {
        if (entry.result)
            entry.result->tryComplete(poppedResult);
    }
}

// Searches from the top down for the first entry inside the shell; returns an empty state if none
// uses it.
PRouteState PDeclarativeRouter::topStateIn(const void *shellId) const
{
    for (auto entry = m_stack.crbegin(); entry != m_stack.crend(); ++entry) {
        for (const PRoute &shell : entry->shells) {
            if (shell.id() == shellId)
                return entry->state;
        }
    }
    return {};
}

// Example with breakpoints {600, 1000} and width 800: a builder that calls width() gets band 1
// recorded.
void PDeclarativeRouter::buildPage(Entry &entry, bool beneath)
{
    const int width = m_view->width();
    const PBuildContext context(this, width);
    // A page that is not going to be on top is built held: it asks for nothing until it shows.
    std::optional<ProviderWatcherHold> hold;
    if (beneath)
        hold.emplace();
    QWidget *page = entry.builder ? entry.builder(entry.state, context) : nullptr;
    // A missing builder or a null result gives an empty widget, so every entry built here has a
    // page.
    entry.page = page ? page : new QWidget;
    if (hold)
        hold->releaseWhenShown(entry.page);
    entry.band = context.readsWidth() ? std::optional<int>(band(width)) : std::nullopt;
}

// Drops the shells no entry uses and returns them for commit to discard after layout. It then
// builds each missing shell around a new content stack, where the pages inside that shell go.
std::vector<QPointer<QWidget>> PDeclarativeRouter::ensureShells()
{
    std::set<const void *> used;
    for (const Entry &entry : m_stack) {
        for (const PRoute &shell : entry.shells)
            used.insert(shell.id());
    }
    std::vector<QPointer<QWidget>> unused;
    for (auto shell = m_shells.begin(); shell != m_shells.end();) {
        if (used.contains(shell->first)) {
            ++shell;
            continue;
        }
        unused.push_back(shell->second.widget);
        shell = m_shells.erase(shell);
    }

    const QList<PRoute> shownShells = m_stack.empty() ? QList<PRoute>() : m_stack.back().shells;
    for (const Entry &entry : m_stack) {
        for (const PRoute &shell : entry.shells) {
            if (m_shells.contains(shell.id()))
                continue;
            auto *content = new QStackedWidget;
            content->setObjectName(QStringLiteral("pRouterShellContent"));
            const PRouteState state = topStateIn(shell.id());
            const PBuildContext context(this, m_view->width());
            // A shell under a page above the shells waits out of sight like a page beneath the top.
            const bool beneath = std::none_of(shownShells.cbegin(), shownShells.cend(),
                                              [&shell](const PRoute &shown) { return shown.id() == shell.id(); });
            std::optional<ProviderWatcherHold> hold;
            if (beneath)
                hold.emplace();
            QWidget *widget = shell.shellBuilder()(content, state, context);
            if (!widget)
                widget = new QWidget;
            if (hold)
                hold->releaseWhenShown(widget);
            // If the builder did not place the content in its widget tree, the content is parented
            // to the shell widget so it is deleted with it.
            if (!content->parentWidget())
                content->setParent(widget);
            m_shells[shell.id()] = Shell{widget, content, state};
        }
    }
    return unused;
}

// Depth 0 is the view; depth d is the content stack of the d-th shell. Returns null when that
// shell is not built.
QStackedWidget *PDeclarativeRouter::hostFor(const QList<PRoute> &shells, qsizetype depth) const
{
    if (depth == 0)
        return m_view;
    const auto shell = m_shells.find(shells.at(depth - 1).id());
    return shell == m_shells.end() ? nullptr : shell->second.content.data();
}

void PDeclarativeRouter::layoutStack()
{
    // Every host shows the topmost of the widgets it holds: the view shows the top page (or the
    // shell around it), a shell's content host its own topmost page. A QStackedWidget hides all
    // but its current widget, so covered pages are hidden and hear it.
    struct Host
    {
        qsizetype depth = 0;
        std::vector<QWidget *> widgets; // in stack order; the last one is shown
    };
    std::map<QStackedWidget *, Host> hosts;
    for (const Entry &entry : m_stack) {
        for (qsizetype depth = 0; depth <= entry.shells.size(); ++depth) {
            QStackedWidget *host = hostFor(entry.shells, depth);
            QWidget *widget = depth < entry.shells.size() ? m_shells.at(entry.shells.at(depth).id()).widget.data()
                                                          : entry.page.data();
            if (!host || !widget)
                continue;
            Host &placed = hosts[host];
            placed.depth = depth;
            // Erasing first moves a widget shared by several entries (a shell) to the end, so its
            // position follows the topmost entry that uses it.
            std::erase(placed.widgets, widget);
            placed.widgets.push_back(widget);
        }
    }

    // Innermost hosts first, so a shell's content is settled before the shell shows; in each host
    // the widget to show first, so a newly added one never shows on the way.
    std::vector<std::pair<QStackedWidget *, Host *>> order;
    for (auto &[host, placed] : hosts)
        order.emplace_back(host, &placed);
    // Sorted by depth, deepest first; the stable sort keeps the map order among equal depths.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.second->depth > b.second->depth; });
    for (const auto &[host, placed] : order) {
        QWidget *shown = placed->widgets.back();
        // Adding the widget to show first matters: an empty QStackedWidget makes its first added
        // widget current, so adding the others first could briefly show one of them.
        if (host->indexOf(shown) < 0)
            host->addWidget(shown);
        if (host->currentWidget() != shown)
            host->setCurrentWidget(shown);
        for (QWidget *widget : placed->widgets) {
            if (host->indexOf(widget) < 0)
                host->addWidget(widget);
        }
    }
}

// Counts the breakpoints at or below the width. Example with {600, 1000}: 599 gives 0, 600 gives
// 1, 1200 gives 2.
int PDeclarativeRouter::band(int width) const
{
    return static_cast<int>(std::count_if(m_options.breakpoints.cbegin(), m_options.breakpoints.cend(),
                                          [width](int breakpoint) { return width >= breakpoint; }));
}

void PDeclarativeRouter::discard(QWidget *widget)
{
    // Removed from its host first, so the host no longer holds it.
    if (auto *host = qobject_cast<QStackedWidget *>(widget->parentWidget()))
        host->removeWidget(widget);
    widget->hide();
    // Deleted later, once control returns to the event loop, so code still running on this
    // widget's behalf is not cut short.
    widget->deleteLater();
}

void PDeclarativeRouter::log(const QString &text) const
{
    // An injected logger replaces the logging category entirely.
    if (m_options.log)
        m_options.log(text);
    else
        qCDebug(lcRouter).noquote() << text;
}
