#pragma once

#include "platform/async/shared_future.h"
#include "platform/router/build_context.h"
#include "platform/router/route.h"
#include "platform/router/route_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QStackedWidget;

// A declarative router for a widget tree: a table of routes decides which pages a location shows.
//
// The model. The router keeps a stack of pages; view() shows the top one, without animation.
//   - go(location) replaces the stack with the pages of the matched chain of routes (parent
//     first: "/settings/account" stacks the pages of "/", "/settings" and "/settings/account";
//     each page below the top sees its own path as its location, without the query).
//   - push(location) puts the page of the location's own route on top; pushPage(widget) puts a
//     page of the caller's on top without changing the location. Both return a task that gives
//     the value handed to pop(result), or nothing when the page left the stack any other way.
//   - pop(result) removes the top page; canPop() says whether there is a page below it.
// Pages are keyed by their matched path without the query (by their route's pattern for a route
// flagged PRoute::KeepPageAcrossParameters). A go() keeps every page whose key (and route) it
// finds again, so "/feedback?id=1" -> "/feedback?id=2" keeps the page and hands it the new state
// through PRoutePage::setRouteState instead of building it again. Pushed pages are never taken
// over by a go(): it drops them, and their pushers hear nothing.
//
// Visibility. Only the top page is shown; every page under it is hidden (it hears QHideEvent when
// it is covered and QShowEvent when it is on top again), and a page built under the top one is
// never shown on the way. A page can therefore stop its work while it is hidden. A page built
// under the top one (and a shell built under a page above the shells) starts held: the watchers
// made while it is built (ProviderWatcherHold) build no provider and render nothing new until the
// page is first shown, so it asks nothing of the backend before the owner sees it.
//
// Shells. A page under a PShellRoute sits in the shell's content host, and the shell sits in the
// view. The shell is built once and stays while the stack holds any page inside it; moving
// between its sections only changes its content. A shell that is a PRoutePage hears the state of
// the topmost page inside it. A page above the shells (a top-level route pushed from inside the
// shell, or a route flagged PRoute::AboveShells) sits in the view itself: it covers the shell,
// which keeps its pages and state underneath and shows again when that page goes.
//
// Redirect. Before every go() and push(), and whenever refresh() runs (connect a signal with
// setRefreshSignal), the redirect function sees the state of the target and may name another
// location (a redirected push pushes the page of the new location); the answer is checked
// again until the function answers nothing or the location itself. More
// than `redirectLimit` redirects, or a location reached twice, stops with the not-found page
// carrying the reason in PRouteState::error; so does a redirect that throws. A refresh that
// redirects goes to the new location; one that does not changes nothing.
//
// Width. Builders get a PBuildContext; a builder that reads its width() chooses its page for that
// width. A page on screen is never built again because the width changed: pages follow the width
// themselves, so what was typed into them survives. A new location of the same route reuses the
// page only while the width is on the same side of every breakpoint (960 px by default) as when
// the page was built; otherwise the builder chooses again.
//
// Logging. Every location change is logged as "PDeclarativeRouter.<what>: <path>" with the query and the
// fragment cut off (see pathForLogging), so tokens in links never reach a log.
//
// Navigation requested while the router is busy (from a builder, a setRouteState, a redirect,
// a refresh signal or a resumed push result) runs as soon as the current one has finished.
// Main thread only.
class PDeclarativeRouter : public QObject
{
    Q_OBJECT

public:
    using Redirect = std::function<std::optional<QString>(const PRouteState &state)>;
    using Result = std::optional<QVariant>;

    struct Options
    {
        QList<PRoute> routes{};
        QString initialLocation = QStringLiteral("/");
        Redirect redirect{};
        int redirectLimit = 5;
        // Builds the page of a location no route matches (and of a failed redirect); a plain
        // page with a way home when empty.
        PRoute::Builder notFoundBuilder{};
        // Receives the path-only log texts; they go to the "parlivo.router" category when empty.
        std::function<void(const QString &text)> log{};
        // The widths at which a builder that read the width chooses its page again for a new location.
        QList<int> breakpoints{960};
    };

    // Throws PArgumentError for an invalid route table. Goes to the initial location at once.
    explicit PDeclarativeRouter(Options options, QObject *parent = nullptr);
    ~PDeclarativeRouter() override;

    // The host of the pages; place it in a window. The router deletes it when it goes.
    QWidget *view() const;
    // The router whose view holds `widget`, or nullptr.
    static PDeclarativeRouter *of(const QWidget *widget);

    void go(const QString &location);
    QCoro::Task<Result> push(const QString &location);
    // Where a pushed widget sits: in the shell of the page below it, or above every shell (it
    // covers the whole view; the shell waits underneath as it was).
    enum class PagePlacement { inShell, aboveShells };
    // Takes ownership of `page`.
    QCoro::Task<Result> pushPage(QWidget *page);
    QCoro::Task<Result> pushPage(QWidget *page, PagePlacement placement);
    void pop(Result result = std::nullopt);
    bool canPop() const;

    QString currentLocation() const;
    PRouteState currentState() const;
    // The page on top of the stack.
    QWidget *currentPage() const;

    // Runs the redirect again whenever `signal` of `sender` fires (replacing an earlier one).
    template<typename Sender, typename Signal>
    void setRefreshSignal(const Sender *sender, Signal signal)
    {
        disconnect(m_refreshConnection);
        m_refreshConnection = connect(sender, signal, this, &PDeclarativeRouter::refresh);
    }
    void refresh();

    // The location cut before the first "?", "#", "%3F" or "%23"; "/" when nothing is left.
    static QString pathForLogging(const QString &location);

signals:
    // The full location of the page on top, whenever it changes.
    void locationChanged(const QString &location);

private:
    struct Entry
    {
        PRouteState state;
        const void *routeId = nullptr; // nullptr for the not-found page and pushed widgets
        PRoute::Builder builder;       // empty for pushed widgets
        QList<PRoute> shells;          // outermost first
        QPointer<QWidget> page;
        std::optional<int> band;       // the width band the page was chosen for, when it asked
        std::optional<PPromise<Result>> result;
        bool stateChanged = false;
    };
    struct Shell
    {
        QPointer<QWidget> widget;
        QPointer<QStackedWidget> content;
        PRouteState state;
    };
    struct Target
    {
        PRouteState state;
        std::vector<Entry> entries; // one per page of the matched chain; the not-found page otherwise
    };

    void run(std::function<void()> operation);
    void navigate(const QString &location, const QString &verb, std::optional<PPromise<Result>> pushResult);
    Target resolve(const QString &location);
    Target targetFor(const PRouteState &located) const;
    Target failure(const QString &location, const QString &error) const;
    void replaceStack(Target target);
    PRouteState topStateIn(const void *shellId) const;
    void commit(std::vector<Entry> next, std::vector<Entry> dropped, Result poppedResult = std::nullopt);
    void buildPage(Entry &entry, bool beneath);
    std::vector<QPointer<QWidget>> ensureShells();
    QStackedWidget *hostFor(const QList<PRoute> &shells, qsizetype depth) const;
    void layoutStack();
    int band(int width) const;
    void discard(QWidget *widget);
    void log(const QString &text) const;

    Options m_options;
    QPointer<QStackedWidget> m_view;
    // The page on top since the last navigation.
    QPointer<QWidget> m_topPage;
    std::vector<Entry> m_stack;
    std::map<const void *, Shell> m_shells;
    std::deque<std::function<void()>> m_pending;
    bool m_running = false;
    quint64 m_pushCount = 0;
    QString m_lastLocation;
    QMetaObject::Connection m_refreshConnection;
};
