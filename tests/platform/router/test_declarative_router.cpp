/*
 * Drives the declarative router through a small route table: login and email-verification routes
 * at top level, and a shell route framing a dashboard tree with feedback, QR-code and settings
 * branches. Test pages record the state they were built with, every state handed to them later,
 * and their show and hide events. Each case can therefore tell whether the router kept, updated,
 * rebuilt or released a widget as it navigates with go, push, pushPage, pop and refresh. Helpers
 * read the router's stacked view, and through the shell's content stack, to find what is on
 * screen. A provider-backed page checks that pages built beneath the top one ask their backend
 * nothing until shown. The remaining cases pin redirects and their limits, the not-found page,
 * keyboard focus and path-only logging.
 */
#include "platform/errors/exceptions.h"
#include "platform/router/route_page.h"
#include "platform/router/declarative_router.h"
#include "platform/router/shell_route.h"
#include "platform/state/state.h"
#include "platform/widgets/reading_order.h"

#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A page that remembers the state it was built with and every state it heard since, counts how
// often it was shown and hidden, and has a field to type into.
class TestPage : public QWidget, public PRoutePage
{
public:
    // The line edit is the page's only child, so a case can type into it and later check that the
    // text survived navigation, which proves the same widget was kept rather than rebuilt.
    TestPage(const QString &name, const PRouteState &state)
        : m_state(state)
    {
        setObjectName(name);
        m_field = new QLineEdit(this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_field);
    }

    // The router calls this instead of building a new page when it keeps a page for a new
    // location. The counter lets a case tell a kept page that heard one new state (1) from a
    // freshly built one (0).
    void setRouteState(const PRouteState &state) override
    {
        m_state = state;
        ++m_updates;
    }

    PRouteState m_state;
    int m_updates = 0;
    // Show and hide events arrive only on real visibility changes. A page built beneath the top
    // one and never shown therefore keeps m_shows at 0.
    int m_shows = 0;
    int m_hides = 0;
    QLineEdit *m_field;

protected:
    void showEvent(QShowEvent *event) override
    {
        ++m_shows;
        QWidget::showEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        ++m_hides;
        QWidget::hideEvent(event);
    }
};

// A shell that frames its content and remembers the section it shows.
class TestShell : public QWidget, public PRoutePage
{
public:
    // The content widget is the router's own stack of pages inside the shell. shown() casts it to
    // QStackedWidget. It sits below a label and a search field, so the shell has a control of its
    // own outside the pages for the focus case.
    TestShell(QWidget *content, const PRouteState &state)
        : m_state(state)
    {
        setObjectName(QStringLiteral("shell"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Parlivo"), this));
        m_search = new QLineEdit(this);
        layout->addWidget(m_search);
        layout->addWidget(content);
        m_content = content;
        ++s_built;
    }

    void setRouteState(const PRouteState &state) override
    {
        m_state = state;
        ++m_updates;
    }

    // Kept so cases can check that pages inside the shell are parented to this content stack and
    // not to the router's view.
    QWidget *m_content;
    QLineEdit *m_search;
    PRouteState m_state;
    int m_updates = 0;
    // Counts shell constructions across all instances and all cases, since it is static. A case
    // that checks it must reset it to 0 first.
    static inline int s_built = 0;
};

// Emits `changed` when the test says the app's state moved on.
class RefreshSource : public QObject
{
    Q_OBJECT

signals:
    // Wired to the router with setRefreshSignal. Each emission makes the router run its redirect
    // again for the current location.
    void changed();
};

// Returns a builder capturing the name by value. Every call of the builder makes a new TestPage,
// so the objectName of the page on top tells which route built it.
PRoute::Builder page(const QString &name)
{
    return [name](const PRouteState &state, const PBuildContext &) { return new TestPage(name, state); };
}

// Feed beside the detail from 960 px on, the detail alone below.
QWidget *feedbackItem(const PRouteState &state, const PBuildContext &context)
{
    // Chooses by the build context's width with an inclusive bound at the default breakpoint. A
    // width of 959 builds "feedbackDetail" and 960 builds "feedWide".
    return new TestPage(context.width() >= 960 ? QStringLiteral("feedWide") : QStringLiteral("feedbackDetail"), state);
}

// Child paths are relative to their parent. "/settings/account" therefore matches the chain "/",
// "settings", "account" inside the shell, and the router stacks one page per link. Only ":id"
// keeps its page across parameters, and only "designer" is flagged to sit above the shells. Each
// call returns a fresh copy that a case may change before building a router.
PDeclarativeRouter::Options options(const QString &initialLocation = QStringLiteral("/login"))
{
    PDeclarativeRouter::Options options;
    options.initialLocation = initialLocation;
    options.routes = {
        PRoute(QStringLiteral("/login"), page(QStringLiteral("login"))),
        PRoute(QStringLiteral("/verify-email"), page(QStringLiteral("verifyEmail"))),
        PShellRoute([](QWidget *content, const PRouteState &state, const PBuildContext &) {
                        // The router hands the shell builder the content widget it will fill with
                        // the section's pages. The shell must place it in its own layout.
                        return new TestShell(content, state);
                    },
                    {PRoute(QStringLiteral("/"), page(QStringLiteral("dashboard")),
                            {PRoute(QStringLiteral("feedback"), page(QStringLiteral("feed")),
                                    {PRoute(QStringLiteral(":id"), feedbackItem, {}, PRoute::KeepPageAcrossParameters)}),
                             PRoute(QStringLiteral("qr-codes"), page(QStringLiteral("qrCodes")),
                                    {PRoute(QStringLiteral("designer"), page(QStringLiteral("designer")), {},
                                            PRoute::AboveShells)}),
                             PRoute(QStringLiteral("settings"), page(QStringLiteral("settings")),
                                    {PRoute(QStringLiteral("account"), page(QStringLiteral("account")))})})}),
    };
    return options;
}

// Yields null when the page on top is not a TestPage, such as the built-in not-found page or a
// widget given to pushPage.
TestPage *top(const PDeclarativeRouter &router)
{
    return dynamic_cast<TestPage *>(router.currentPage());
}

QString topName(const PDeclarativeRouter &router)
{
    // An empty string stands for no current page, so a comparison fails readably instead of
    // crashing.
    return router.currentPage() ? router.currentPage()->objectName() : QString();
}

// What the window shows: the view's current widget, or the shell's current content.
QWidget *shown(const PDeclarativeRouter &router)
{
    // Assumes the router's view is a QStackedWidget. When the view shows the shell, the answer is
    // the shell content stack's current widget. A page above the shells is parented to the view
    // itself, so it is returned directly.
    auto *view = qobject_cast<QStackedWidget *>(router.view());
    QWidget *widget = view->currentWidget();
    if (auto *shell = dynamic_cast<TestShell *>(widget))
        return qobject_cast<QStackedWidget *>(shell->m_content)->currentWidget();
    return widget;
}

TestShell *shellOf(const PDeclarativeRouter &router)
{
    // Finds the shell by object name among the view's descendants. The result is null once no
    // shell exists, provided deferred deletes were flushed.
    return router.view()->findChild<TestShell *>(QStringLiteral("shell"));
}

void flushDeletes()
{
    // Delivers every pending deferred-delete event now. A widget scheduled for deletion is
    // destroyed before the case checks its QPointer. Without this, a released page would still
    // look alive until the event loop next ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the pages of the held-build test ask of their backend: each provider's builds.
QMap<QString, int> backendAsks;

// One provider per page key. Each build counts one ask for that key in backendAsks and yields the
// key followed by " answer". For example, the key "settings/part" gives "settings/part answer".
const FutureProviderFamily<QString, QString> pageAnswerProvider{
    "pageAnswerProvider", [](Ref &, QString page) -> QCoro::Task<QString> {
        ++backendAsks[page];
        co_return page + QStringLiteral(" answer");
    }};

// A page that shows its own answer, watched the way every screen watches: render once on
// construction, then whenever the answer changes; a part inside it watches the same way.
class AnsweringPage : public QWidget
{
public:
    // Both watchers share the container. Each calls back into its own render method when its
    // watched value changes. The label and part are created in the initializer list, so they exist
    // before the first render below.
    AnsweringPage(ProviderContainer &container, const QString &name)
        : m_name(name)
        , m_watcher(container, [this] { render(); })
        , m_partWatcher(container, [this] { renderPart(); })
        , m_label(new QLabel(this))
        , m_part(new QLabel(this))
    {
        setObjectName(name);
        // Ties the main watcher to this widget's visibility. The part watcher is not tied, so its
        // silence while the page is hidden must come from the router holding the page.
        m_watcher.followVisibility(this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_label);
        layout->addWidget(m_part);
        render();
        renderPart();
    }

    // Counts every render. While the provider has no value, the label shows "loading", which is
    // also what a held page keeps showing.
    void render()
    {
        ++renders;
        const AsyncValue<QString> answer = m_watcher.watch(pageAnswerProvider(m_name));
        m_label->setText(answer.hasValue() ? *answer.value() : QStringLiteral("loading"));
    }
    // Watches a second key, the page name plus "/part", through the watcher that follows no
    // visibility. Zero asks for that key while hidden show that the hold covers parts inside a
    // page too.
    void renderPart()
    {
        const AsyncValue<QString> answer = m_partWatcher.watch(pageAnswerProvider(m_name + QStringLiteral("/part")));
        m_part->setText(answer.hasValue() ? *answer.value() : QStringLiteral("loading"));
    }

    // Joins both labels with '|'. A shown and answered account page reads "account
    // answer|account/part answer", and a held page reads "loading|loading".
    QString text() const { return m_label->text() + QLatin1Char('|') + m_part->text(); }
    int renders = 0;

protected:
    // A language change re-renders both parts, so a case can force a render on a hidden page and
    // check that rendering alone still asks nothing.
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LanguageChange) {
            render();
            renderPart();
        }
    }

private:
    QString m_name;
    ProviderWatcher m_watcher;
    ProviderWatcher m_partWatcher; // follows no visibility: only the hold keeps it quiet
    QLabel *m_label;
    QLabel *m_part;
};

} // namespace

// QtTest runs each private slot as a case. A slot named with "_data" supplies the rows for the
// slot of the same name without the suffix.
class TestDeclarativeRouter : public QObject
{
    Q_OBJECT

private slots:
    void defaultsArePinned()
    {
        // Pins the default options: start at "/", at most five redirects, one breakpoint at 960,
        // and no redirect callback or custom not-found builder.
        const PDeclarativeRouter::Options defaults;
        QCOMPARE(defaults.initialLocation, QStringLiteral("/"));
        QCOMPARE(defaults.redirectLimit, 5);
        QCOMPARE(defaults.breakpoints, QList<int>{960});
        QVERIFY(!defaults.redirect);
        QVERIFY(!defaults.notFoundBuilder);
    }

    void startsAtTheInitialLocation()
    {
        PDeclarativeRouter router(options());
        QCOMPARE(router.currentLocation(), QStringLiteral("/login"));
        QCOMPARE(topName(router), QStringLiteral("login"));
        QCOMPARE(shown(router), router.currentPage());
        QVERIFY(!router.canPop());
        // of() finds the router from its page or its view. It returns null for a null widget and
        // for a widget that no router owns.
        QCOMPARE(PDeclarativeRouter::of(router.currentPage()), &router);
        QCOMPARE(PDeclarativeRouter::of(router.view()), &router);
        QCOMPARE(PDeclarativeRouter::of(nullptr), nullptr);
        QWidget stranger;
        QCOMPARE(PDeclarativeRouter::of(&stranger), nullptr);
    }

    void invalidTableIsRejected()
    {
        PDeclarativeRouter::Options broken = options();
        broken.routes.append(PRoute(QStringLiteral("relative"), page(QStringLiteral("x"))));
        // A top-level route must be absolute. One relative path in the table makes the constructor
        // throw, before any page is built.
        QVERIFY_THROWS_EXCEPTION(PArgumentError, PDeclarativeRouter router(broken));
    }

    void goStacksTheMatchedChain()
    {
        PDeclarativeRouter router(options());
        // Builds dashboard, settings and account in one step. Each pop then walks up one link, to
        // the parent's own location.
        router.go(QStringLiteral("/settings/account"));
        QCOMPARE(topName(router), QStringLiteral("account"));
        QCOMPARE(shown(router), router.currentPage());
        QVERIFY(router.canPop());
        QCOMPARE(top(router)->m_state.matchedLocation, QStringLiteral("/settings/account"));
        QCOMPARE(top(router)->m_state.fullPath, QStringLiteral("/settings/account"));

        router.pop();
        QCOMPARE(router.currentLocation(), QStringLiteral("/settings"));
        QCOMPARE(topName(router), QStringLiteral("settings"));
        QCOMPARE(shown(router), router.currentPage());
        router.pop();
        QCOMPARE(router.currentLocation(), QStringLiteral("/"));
        QCOMPARE(topName(router), QStringLiteral("dashboard"));
        QVERIFY(!router.canPop());

        // Nothing to pop: the page stays.
        QPointer<QWidget> dashboard = router.currentPage();
        // Popping at the bottom of the stack, even with a result, must neither replace the page
        // nor schedule it for deletion. The flush below makes a scheduled deletion visible.
        router.pop(QVariant(1));
        flushDeletes();
        QVERIFY(dashboard);
        QCOMPARE(router.currentPage(), dashboard.data());
        QCOMPARE(router.currentLocation(), QStringLiteral("/"));
    }

    void pathParametersAreDecodedPerSegment_data()
    {
        // The location is split into segments before decoding. "a%2Fb" therefore matches the
        // single ":id" segment and decodes to "a/b". An encoded '?' stays in the parameter, while
        // the literal '?' after it starts the query. A trailing slash adds no segment.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("id");
        QTest::newRow("plain") << "/feedback/abc" << "abc";
        QTest::newRow("encoded slash") << "/feedback/a%2Fb" << "a/b";
        QTest::newRow("encoded question mark") << "/feedback/a%3Fb?x=1" << "a?b";
        QTest::newRow("trailing slash") << "/feedback/abc/" << "abc";
    }

    void pathParametersAreDecodedPerSegment()
    {
        QFETCH(QString, location);
        PDeclarativeRouter router(options());
        router.go(location);
        QCOMPARE(topName(router), QStringLiteral("feedbackDetail"));
        // QTEST compares against the row's "id" column. A missing parameter reads as an empty
        // string, so the comparison fails instead of throwing.
        QTEST(top(router)->m_state.pathParameter(QStringLiteral("id")).value_or(QString()), "id");
        // fullPath is the matched pattern built from the route paths, not the concrete location.
        QCOMPARE(top(router)->m_state.fullPath, QStringLiteral("/feedback/:id"));
        // The page below is the feed, at a location of its own.
        router.pop();
        QCOMPARE(topName(router), QStringLiteral("feed"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/feedback"));
        // The feed is built for its own location "/feedback", so it carries neither the child's
        // path parameter nor the query of the location that was entered.
        QVERIFY(top(router)->m_state.pathParameters.isEmpty());
        QVERIFY(top(router)->m_state.queryParameters.isEmpty());
        QCOMPARE(top(router)->m_state.matchedLocation, QStringLiteral("/feedback"));
    }

    void queryParametersAreDecoded()
    {
        PDeclarativeRouter router(options());
        // "%2B" decodes to '+', a bare '+' decodes to a space, "%40" decodes to '@', and the text
        // after '#' is the fragment. currentLocation keeps the raw encoded text, while the state's
        // path has neither query nor fragment.
        router.go(QStringLiteral("/verify-email?email=owner%2Btest%40example.com&note=a+b#x"));
        QCOMPARE(topName(router), QStringLiteral("verifyEmail"));
        const PRouteState state = top(router)->m_state;
        QCOMPARE(state.queryParameter(QStringLiteral("email")), std::optional<QString>(QStringLiteral("owner+test@example.com")));
        QCOMPARE(state.queryParameter(QStringLiteral("note")), std::optional<QString>(QStringLiteral("a b")));
        QCOMPARE(state.fragment, QStringLiteral("x"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/verify-email?email=owner%2Btest%40example.com&note=a+b#x"));
        QCOMPARE(router.currentState().path, QStringLiteral("/verify-email"));
    }

    void goReplacesPushAdds()
    {
        PDeclarativeRouter router(options(QStringLiteral("/feedback")));
        QSignalSpy changes(&router, &PDeclarativeRouter::locationChanged);
        QPointer<QWidget> feed = router.currentPage();
        QCOMPARE(feed->objectName(), QStringLiteral("feed"));

        // push returns a task that settles with the optional result of the pushed page. Each push
        // also emits locationChanged once with the new location.
        auto pushed = router.push(QStringLiteral("/feedback/abc"));
        QCOMPARE(topName(router), QStringLiteral("feedbackDetail"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/feedback/abc"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("/feedback/abc"));
        QCOMPARE(shown(router), router.currentPage());

        // A second push of the same location is a page of its own.
        QPointer<QWidget> firstDetail = router.currentPage();
        // Pushing an equal location still builds a second page. Popping it settles that push with
        // an empty result, because pop was called without a value.
        auto again = router.push(QStringLiteral("/feedback/abc"));
        QVERIFY(router.currentPage() != firstDetail.data());
        router.pop();
        QCOMPARE(router.currentPage(), firstDetail.data());
        QVERIFY(!PTestWait::settle(std::move(again)).value->has_value());

        router.pop();
        QCOMPARE(router.currentPage(), feed.data()); // the covered page was kept
        QCOMPARE(shown(router), feed.data());
        flushDeletes();
        QVERIFY(!firstDetail);

        // go() drops pushed pages; their callers hear nothing.
        auto dropped = router.push(QStringLiteral("/qr-codes"));
        QPointer<QWidget> qr = router.currentPage();
        router.go(QStringLiteral("/settings"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/settings"));
        QCOMPARE(topName(router), QStringLiteral("settings"));
        const auto outcome = PTestWait::settle(std::move(dropped));
        QVERIFY(outcome.value && !outcome.value->has_value());
        flushDeletes();
        QVERIFY(!qr);
        QVERIFY(!feed); // not part of /settings
        // This first push was settled earlier, when its page was popped.
        QVERIFY(PTestWait::settle(std::move(pushed)).value.has_value());
    }

    void popHandsTheResultToThePusher()
    {
        PDeclarativeRouter router(options(QStringLiteral("/qr-codes")));
        // The pop's value reaches the push that put the page there. A pop without a value settles
        // the next push with an empty optional, not with an invalid QVariant.
        auto task = router.push(QStringLiteral("/settings/account"));
        QVERIFY(router.canPop());
        router.pop(QVariant(QStringLiteral("saved")));
        QCOMPARE(router.currentLocation(), QStringLiteral("/qr-codes"));
        const auto outcome = PTestWait::settle(std::move(task));
        QVERIFY(outcome.value);
        QCOMPARE(*outcome.value, std::optional<QVariant>(QVariant(QStringLiteral("saved"))));

        auto withoutResult = router.push(QStringLiteral("/settings"));
        router.pop();
        const auto nothing = PTestWait::settle(std::move(withoutResult));
        QVERIFY(nothing.value);
        QVERIFY(!nothing.value->has_value());
    }

    void awaitingPusherResumesAfterThePop()
    {
        PDeclarativeRouter router(options(QStringLiteral("/qr-codes")));
        QString seenLocation;
        std::optional<QVariant> seenResult;
        // The lambda captures nothing and takes pointers as parameters, because coroutine
        // parameters are copied into the coroutine frame, while captures would live only in the
        // lambda object.
        auto waiter = [](PDeclarativeRouter *router, QString *location, std::optional<QVariant> *result) -> QCoro::Task<void> {
            const QString target = QStringLiteral("/feedback/7");
            *result = co_await router->push(target);
            *location = router->currentLocation();
            router->go(QStringLiteral("/settings")); // navigating from the resumed caller is fine
        };
        auto running = waiter(&router, &seenLocation, &seenResult);
        // The coroutine runs eagerly up to its co_await, so the push has already happened when the
        // call returns.
        QCOMPARE(router.currentLocation(), QStringLiteral("/feedback/7"));
        // The awaiting coroutine resumes inside this pop, after the router has finished it. That
        // is why it sees "/qr-codes" as the location and can call go at once.
        router.pop(QVariant(42));
        QCOMPARE(seenResult, std::optional<QVariant>(QVariant(42)));
        QCOMPARE(seenLocation, QStringLiteral("/qr-codes"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/settings"));
        QVERIFY(PTestWait::settle(std::move(running)).value);
    }

    void pushedWidgetStaysInsideTheShell()
    {
        PDeclarativeRouter router(options(QStringLiteral("/qr-codes")));
        QSignalSpy changes(&router, &PDeclarativeRouter::locationChanged);
        TestShell *shell = shellOf(router);
        QVERIFY(shell);
        auto *designer = new QWidget;
        designer->setObjectName(QStringLiteral("designer"));
        QPointer<QWidget> guarded(designer);

        // A widget without a route is stacked into the shell's content and covers the page there.
        // The location stays "/qr-codes" and no locationChanged is emitted. Popping it settles the
        // task with the value and deletes the widget. A null widget is rejected with
        // PArgumentError.
        auto task = router.pushPage(designer);
        QCOMPARE(router.currentPage(), designer);
        QCOMPARE(shown(router), designer);
        QCOMPARE(designer->parentWidget(), shell->m_content);
        QCOMPARE(router.currentLocation(), QStringLiteral("/qr-codes"));
        QVERIFY(router.canPop());
        QCOMPARE(changes.size(), 0);

        router.pop(QVariant(7));
        QCOMPARE(topName(router), QStringLiteral("qrCodes"));
        QCOMPARE(*PTestWait::settle(std::move(task)).value, std::optional<QVariant>(QVariant(7)));
        flushDeletes();
        QVERIFY(!guarded);
        QVERIFY_THROWS_EXCEPTION(PArgumentError, router.pushPage(nullptr));
    }

    void pusherHearsNothingWhenTheRouterGoes()
    {
        // The router is destroyed while the pushed page is still on top. The push settles without
        // an error and with an empty result instead of hanging.
        auto router = std::make_unique<PDeclarativeRouter>(options());
        auto task = router->push(QStringLiteral("/verify-email"));
        router.reset();
        const auto outcome = PTestWait::settle(std::move(task), 2000);
        QVERIFY(!outcome.error);
        QVERIFY(outcome.value && !outcome.value->has_value());
    }

    void queryChangeReachesTheSamePage()
    {
        // A new query on the same path goes to the page already there through setRouteState: one
        // update and one locationChanged. An identical location changes nothing. A new path pushes
        // a fresh page onto the chain.
        PDeclarativeRouter router(options(QStringLiteral("/feedback?id=1")));
        QSignalSpy changes(&router, &PDeclarativeRouter::locationChanged);
        QPointer<TestPage> feed = top(router);
        QCOMPARE(feed->m_state.queryParameter(QStringLiteral("id")), std::optional<QString>(QStringLiteral("1")));

        router.go(QStringLiteral("/feedback?id=2&period=7d"));
        QCOMPARE(top(router), feed.data());
        QCOMPARE(feed->m_updates, 1);
        QCOMPARE(feed->m_state.queryParameter(QStringLiteral("id")), std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(feed->m_state.queryParameter(QStringLiteral("period")), std::optional<QString>(QStringLiteral("7d")));
        QCOMPARE(changes.size(), 1);

        // The same location again changes nothing.
        router.go(QStringLiteral("/feedback?id=2&period=7d"));
        QCOMPARE(top(router), feed.data());
        QCOMPARE(feed->m_updates, 1);
        QCOMPARE(changes.size(), 1);

        // A new path is a new page.
        router.go(QStringLiteral("/feedback/abc"));
        QCOMPARE(topName(router), QStringLiteral("feedbackDetail"));
        router.pop();
        // Popping back to "/feedback" hands the kept feed a second state whose query no longer has
        // "id".
        QCOMPARE(top(router), feed.data()); // "/feedback" kept its page under the new one
        QCOMPARE(feed->m_updates, 2);
        QVERIFY(!feed->m_state.queryParameter(QStringLiteral("id")));
    }

    void shellPersistsAcrossSections()
    {
        // s_built is static and shared with earlier cases, so it starts from zero here.
        TestShell::s_built = 0;
        PDeclarativeRouter router(options(QStringLiteral("/")));
        QPointer<TestShell> shell = shellOf(router);
        QVERIFY(shell);
        QCOMPARE(TestShell::s_built, 1);
        QCOMPARE(qobject_cast<QStackedWidget *>(router.view())->currentWidget(), shell.data());
        QCOMPARE(shell->m_state.matchedLocation, QStringLiteral("/"));
        QCOMPARE(router.currentPage()->parentWidget(), shell->m_content);

        for (const QString &location : {QStringLiteral("/feedback"), QStringLiteral("/qr-codes"),
                                        QStringLiteral("/settings/account"), QStringLiteral("/feedback/x")}) {
            router.go(location);
            flushDeletes();
            QVERIFY(shell);
            QCOMPARE(shellOf(router), shell.data());
            QCOMPARE(shell->m_state.location, location);
            QCOMPARE(shown(router), router.currentPage());
            QCOMPARE(router.currentPage()->parentWidget(), shell->m_content);
        }
        QCOMPARE(TestShell::s_built, 1);
        QCOMPARE(shell->m_updates, 4);

        // A top-level page pushed over the shell covers it; the shell waits underneath.
        auto task = router.push(QStringLiteral("/verify-email"));
        QCOMPARE(qobject_cast<QStackedWidget *>(router.view())->currentWidget(), router.currentPage());
        router.pop();
        flushDeletes();
        QVERIFY(shell);
        QCOMPARE(qobject_cast<QStackedWidget *>(router.view())->currentWidget(), shell.data());
        QCOMPARE(shell->m_state.location, QStringLiteral("/feedback/x"));

        // Leaving the shell's routes lets it go; coming back builds a new one.
        router.go(QStringLiteral("/login"));
        flushDeletes();
        QVERIFY(!shell);
        router.go(QStringLiteral("/"));
        QCOMPARE(TestShell::s_built, 2);
        QVERIFY(PTestWait::settle(std::move(task)).value);
    }

    // "/feedback/1" -> "/feedback/2" keeps the page of a route flagged to keep it, and hands it
    // the new state; the pages below it hear nothing.
    void keptPageHearsNewParameters()
    {
        // A route flagged to keep its page keys it by its pattern, "/feedback/:id", instead of the
        // matched path. A new id or query is then handed to the same widget, with its typed draft
        // intact, and the feed below it gets no update.
        PDeclarativeRouter router(options(QStringLiteral("/feedback/1")));
        QSignalSpy changes(&router, &PDeclarativeRouter::locationChanged);
        QPointer<TestPage> item = top(router);
        QPointer<QWidget> feed = router.view()->findChild<QWidget *>(QStringLiteral("feed"));
        QCOMPARE(item->m_state.pageKey, QStringLiteral("/feedback/:id"));
        item->m_field->setText(QStringLiteral("draft"));

        router.go(QStringLiteral("/feedback/2?tab=notes"));
        QCOMPARE(top(router), item.data());
        QCOMPARE(item->m_updates, 1);
        QCOMPARE(item->m_state.pathParameter(QStringLiteral("id")), std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(item->m_state.queryParameter(QStringLiteral("tab")), std::optional<QString>(QStringLiteral("notes")));
        QCOMPARE(item->m_state.location, QStringLiteral("/feedback/2?tab=notes"));
        QCOMPARE(item->m_field->text(), QStringLiteral("draft"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(router.view()->findChild<QWidget *>(QStringLiteral("feed")), feed.data());
        QCOMPARE(static_cast<TestPage *>(feed.data())->m_updates, 0);

        // Back to the parent and in again: a page of its own.
        router.go(QStringLiteral("/feedback"));
        router.go(QStringLiteral("/feedback/3"));
        flushDeletes();
        QVERIFY(!item);
        QCOMPARE(top(router)->m_updates, 0);

        // A route without the flag keys its page by the matched path: settings pages are built
        // per path, as before.
        router.go(QStringLiteral("/settings?x=1"));
        QPointer<TestPage> settings = top(router);
        router.go(QStringLiteral("/settings?x=2"));
        QCOMPARE(top(router), settings.data());
        QCOMPARE(settings->m_updates, 1);
    }

    // A page on screen keeps its widget, and what was typed into it, whatever the width does; the
    // width only chooses the page for a new location of its route.
    void widthChoosesThePageForANewLocationOnly_data()
    {
        // The rows cross the 960 breakpoint in both directions, including the exact bound: 959
        // builds the detail alone, and 960 builds the wide feed.
        QTest::addColumn<int>("startWidth");
        QTest::addColumn<QString>("startPage");
        QTest::addColumn<int>("nextWidth");
        QTest::addColumn<QString>("nextPage");
        QTest::newRow("1000 -> 900") << 1000 << "feedWide" << 900 << "feedbackDetail";
        QTest::newRow("959 -> 960") << 959 << "feedbackDetail" << 960 << "feedWide";
        QTest::newRow("960 -> 959") << 960 << "feedWide" << 959 << "feedbackDetail";
    }

    void widthChoosesThePageForANewLocationOnly()
    {
        QFETCH(int, startWidth);
        QFETCH(int, nextWidth);
        PDeclarativeRouter router(options());
        // The view is shown and exposed so the router's build context sees the real width when it
        // builds the ":id" page.
        router.view()->resize(startWidth, 600);
        router.view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(router.view()));
        router.go(QStringLiteral("/feedback/abc?tab=1"));
        QTEST(topName(router), "startPage");
        QPointer<TestPage> before = top(router);
        QTest::keyClicks(before->m_field, QStringLiteral("half a reply"));
        QPointer<TestShell> shell = shellOf(router);

        // There and back across the breakpoint: the same page, the same text.
        for (const int width : {nextWidth, startWidth, nextWidth}) {
            router.view()->resize(width, 600);
            QCoreApplication::processEvents();
            flushDeletes();
            QVERIFY(before);
            QCOMPARE(top(router), before.data());
            QCOMPARE(shown(router), before.data());
            QCOMPARE(before->m_field->text(), QStringLiteral("half a reply"));
        }
        QCOMPARE(shellOf(router), shell.data());

        // The same location again changes nothing.
        router.go(QStringLiteral("/feedback/abc?tab=1"));
        QCOMPARE(top(router), before.data());

        // A new location of the route is given the page for the width of now...
        router.go(QStringLiteral("/feedback/def"));
        QTEST(topName(router), "nextPage");
        QCOMPARE(top(router)->m_state.pathParameter(QStringLiteral("id")), std::optional<QString>(QStringLiteral("def")));
        flushDeletes();
        QVERIFY(!before);
        // ... which then stays for the next one at that width.
        QPointer<TestPage> chosen = top(router);
        router.go(QStringLiteral("/feedback/ghi"));
        QCOMPARE(top(router), chosen.data());
        QCOMPARE(chosen->m_state.pathParameter(QStringLiteral("id")), std::optional<QString>(QStringLiteral("ghi")));
    }

    // The detail is built at 800, below 960. While it is covered, the view grows past the
    // breakpoint. Popping back must reveal the same detail widget rather than a rebuilt wide feed.
    void coveredPagesKeepTheirWidgetAcrossWidths()
    {
        PDeclarativeRouter router(options());
        router.view()->resize(800, 600);
        router.view()->show();
        router.go(QStringLiteral("/feedback/abc"));
        QPointer<TestPage> detail = top(router);
        QCOMPARE(detail->objectName(), QStringLiteral("feedbackDetail"));
        auto task = router.push(QStringLiteral("/settings"));
        router.view()->resize(1000, 600);
        QCoreApplication::processEvents();
        QCOMPARE(topName(router), QStringLiteral("settings"));
        router.pop();
        flushDeletes();
        QCOMPARE(top(router), detail.data());
        QCOMPARE(shown(router), router.currentPage());
        QVERIFY(PTestWait::settle(std::move(task)).value);
    }

    // Only the top page is shown: covered pages are hidden (and hear it), pages built under the
    // top one never show on the way, and a page on top again hears that it is shown.
    void onlyTheTopPageIsShown()
    {
        // Follows show and hide counts step by step. Entering "/settings/account" builds dashboard
        // and settings beneath the account page, and they never show. Each cover and uncover of
        // the account page counts one hide and one show. The only page that shows on the way is
        // one popped to on top.
        PDeclarativeRouter router(options(QStringLiteral("/login")));
        router.view()->resize(1000, 600);
        router.view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(router.view()));
        const auto page = [&router](const char *name) {
            return router.view()->findChild<TestPage *>(QString::fromLatin1(name));
        };

        router.go(QStringLiteral("/settings/account"));
        QPointer<TestPage> dashboard = page("dashboard");
        QPointer<TestPage> settings = page("settings");
        QPointer<TestPage> account = page("account");
        QCOMPARE(dashboard->m_shows, 0);
        QCOMPARE(settings->m_shows, 0);
        QVERIFY(!dashboard->isVisible() && !settings->isVisible());
        QCOMPARE(account->m_shows, 1);
        QVERIFY(account->isVisible());

        // Covered by a page inside the shell, and back.
        auto qr = router.push(QStringLiteral("/qr-codes"));
        QCOMPARE(account->m_hides, 1);
        QVERIFY(!account->isVisible());
        QVERIFY(top(router)->isVisible());
        router.pop();
        QCOMPARE(account->m_shows, 2);
        QVERIFY(account->isVisible());

        // Covered by a page above the shell: the shell hides, and its page hears it.
        auto verify = router.push(QStringLiteral("/verify-email"));
        QVERIFY(!shellOf(router)->isVisible());
        QCOMPARE(account->m_hides, 2);
        QVERIFY(top(router)->isVisible());
        router.pop();
        QVERIFY(shellOf(router)->isVisible());
        QCOMPARE(account->m_shows, 3);

        // Popping within the chain shows the page below, once.
        router.pop();
        QCOMPARE(settings->m_shows, 1);
        QVERIFY(settings->isVisible());
        QCOMPARE(dashboard->m_shows, 0);

        // From above the shell to a deeper page inside it: the page that was on top inside the
        // shell does not show on the way.
        auto above = router.push(QStringLiteral("/verify-email"));
        // Going from above the shell straight to a deeper location must not let the settings page
        // flash on screen, so its show count stays at one.
        router.go(QStringLiteral("/settings/account"));
        QCOMPARE(settings->m_shows, 1);
        QVERIFY(top(router)->isVisible());

        // Leaving the shell: the outgoing pages are hidden, none shows on its way out.
        router.go(QStringLiteral("/login"));
        QCOMPARE(dashboard->m_shows, 0);
        QCOMPARE(settings->m_shows, 1);
        QVERIFY(!settings->isVisible());
        QVERIFY(top(router)->isVisible());
        QVERIFY(PTestWait::settle(std::move(qr)).value);
        QVERIFY(PTestWait::settle(std::move(verify)).value);
        QVERIFY(PTestWait::settle(std::move(above)).value);
    }

    // A route flagged above the shells covers the whole view; the shell waits underneath with its
    // pages and what was typed, and the page's result reaches whoever pushed it.
    // The keyboard focus on a page goes with the navigation to the page on top: where that page
    // had it or put it itself, else where reading it starts (once it shows anything); focus
    // outside the pages (a shell's own control) stays where it is.
    void keyboardFocusGoesToThePageOnTop()
    {
        PDeclarativeRouter router(options(QStringLiteral("/login")));
        router.view()->resize(1000, 600);
        router.view()->show();
        router.view()->activateWindow();
        // Focus is tracked only in the active window, so the case waits for activation, not just
        // exposure.
        QVERIFY(QTest::qWaitForWindowActive(router.view()));
        top(router)->m_field->setFocus();

        router.go(QStringLiteral("/settings"));
        QCOMPARE(QApplication::focusWidget(), top(router)->m_field);

        // From the shell's own control: it keeps the focus.
        shellOf(router)->m_search->setFocus();
        router.go(QStringLiteral("/feedback"));
        QCOMPARE(QApplication::focusWidget(), shellOf(router)->m_search);

        // A page that put the focus on its second field keeps it there; back on the page it
        // covered, the focus is where it was.
        router.go(QStringLiteral("/settings"));
        auto *second = new QLineEdit(top(router));
        top(router)->layout()->addWidget(second);
        second->show();
        second->setFocus();
        QCOMPARE(QApplication::focusWidget(), second);
        // The pushed account page gets focus in its own field. Popping back restores focus to the
        // second field the covered page had chosen.
        auto account = router.push(QStringLiteral("/settings/account"));
        QCOMPARE(QApplication::focusWidget(), top(router)->m_field);
        router.pop();
        QCOMPARE(QApplication::focusWidget(), second);

        // A page that shows nothing to land on yet holds the focus until it does.
        auto *blank = new QWidget;
        // The blank page has nothing to focus, so it holds the focus itself. Once a button
        // appears, settleLanding moves focus to the first thing in reading order.
        auto pushed = router.pushPage(blank);
        QCOMPARE(QApplication::focusWidget(), blank);
        auto *arrived = new QPushButton(QStringLiteral("Retry"), blank);
        arrived->show();
        PReadingOrder::settleLanding(blank);
        QCOMPARE(QApplication::focusWidget(), arrived);
    }

    void pageAboveTheShellsReturnsItsResult()
    {
        // Text typed into the shell's search and into the QR-codes page must survive a page
        // flagged above the shells being pushed and popped over them.
        PDeclarativeRouter router(options(QStringLiteral("/qr-codes")));
        router.view()->resize(1000, 600);
        router.view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(router.view()));
        QPointer<TestShell> shell = shellOf(router);
        QPointer<TestPage> qrCodes = top(router);
        QTest::keyClicks(shell->m_search, QStringLiteral("table 4"));
        QTest::keyClicks(qrCodes->m_field, QStringLiteral("Terrace"));

        std::optional<QVariant> chosen;
        QString locationAfter;
        auto open = [](PDeclarativeRouter *router, std::optional<QVariant> *chosen, QString *location) -> QCoro::Task<void> {
            const QString target = QStringLiteral("/qr-codes/designer");
            *chosen = co_await router->push(target);
            *location = router->currentLocation();
        };
        // The designer is parented to the view directly and becomes its current widget. The shell
        // is hidden, not released, and keeps the location of its own section.
        auto running = open(&router, &chosen, &locationAfter);

        QCOMPARE(topName(router), QStringLiteral("designer"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/qr-codes/designer"));
        QCOMPARE(router.currentPage()->parentWidget(), router.view());
        QCOMPARE(qobject_cast<QStackedWidget *>(router.view())->currentWidget(), router.currentPage());
        QVERIFY(router.currentPage()->isVisible());
        QVERIFY(!shell->isVisible());
        QVERIFY(!qrCodes->isVisible());
        // The shell still shows its own section underneath.
        QCOMPARE(shell->m_state.location, QStringLiteral("/qr-codes"));
        QVERIFY(!chosen);

        // The coroutine resumes with the popped value and sees the shell's location again. After
        // the flush, the designer page no longer exists.
        router.pop(QVariant(QStringLiteral("A6, 2 per page")));
        QCOMPARE(chosen, std::optional<QVariant>(QVariant(QStringLiteral("A6, 2 per page"))));
        QCOMPARE(locationAfter, QStringLiteral("/qr-codes"));
        flushDeletes();
        QCOMPARE(shellOf(router), shell.data());
        QVERIFY(shell->isVisible());
        QCOMPARE(top(router), qrCodes.data());
        QVERIFY(qrCodes->isVisible());
        QCOMPARE(shell->m_search->text(), QStringLiteral("table 4"));
        QCOMPARE(qrCodes->m_field->text(), QStringLiteral("Terrace"));
        QVERIFY(!router.view()->findChild<QWidget *>(QStringLiteral("designer")));
        QVERIFY(PTestWait::settle(std::move(running)).value);

        // Going there stacks the shell's pages under it, so back leads into the shell.
        router.go(QStringLiteral("/qr-codes/designer"));
        QCOMPARE(router.currentPage()->parentWidget(), router.view());
        QVERIFY(router.canPop());
        router.pop();
        QCOMPARE(topName(router), QStringLiteral("qrCodes"));
        QVERIFY(shellOf(router)->isVisible());
    }

    // A page built under the top one (and a shell built under a page above the shells) asks its
    // backend nothing and renders nothing new until it is shown; the top page asks at once.
    void pagesBuiltBeneathAskNothingUntilShown()
    {
        // All pages share one provider container. Its counts show which page asked its backend and
        // how often.
        backendAsks.clear();
        ProviderContainer container;
        const auto answering = [&container](const QString &name) -> PRoute::Builder {
            return [&container, name](const PRouteState &, const PBuildContext &) {
                return new AnsweringPage(container, name);
            };
        };
        PDeclarativeRouter::Options setup;
        setup.initialLocation = QStringLiteral("/settings/account");
        // The initial location builds dashboard and settings beneath the account page. The flagged
        // designer will later sit above a shell built beneath it.
        setup.routes = {
            PRoute(QStringLiteral("/verify-email"), answering(QStringLiteral("verify"))),
            PShellRoute([&container](QWidget *content, const PRouteState &, const PBuildContext &) {
                            auto *shell = new AnsweringPage(container, QStringLiteral("shell"));
                            shell->layout()->addWidget(content);
                            return shell;
                        },
                        {PRoute(QStringLiteral("/"), answering(QStringLiteral("dashboard")),
                                {PRoute(QStringLiteral("settings"), answering(QStringLiteral("settings")),
                                        {PRoute(QStringLiteral("account"), answering(QStringLiteral("account"))),
                                         PRoute(QStringLiteral("designer"), answering(QStringLiteral("designer")), {},
                                                PRoute::AboveShells)})})}),
        };
        PDeclarativeRouter router(setup);
        router.view()->resize(1000, 600);
        router.view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(router.view()));
        const auto page = [&router](const QString &name) {
            return router.view()->findChild<AnsweringPage *>(name);
        };
        QPointer<AnsweringPage> dashboard = page(QStringLiteral("dashboard"));
        QPointer<AnsweringPage> settings = page(QStringLiteral("settings"));
        QVERIFY(dashboard && settings);
        QTRY_COMPARE(page(QStringLiteral("account"))->text(), QStringLiteral("account answer|account/part answer"));
        QTRY_COMPARE(page(QStringLiteral("shell"))->text(), QStringLiteral("shell answer|shell/part answer"));
        // QTRY waits only for what should happen, so this fixed wait gives the held pages time to
        // ask before the counts are read.
        QTest::qWait(50); // a fixed wait: the pages beneath ask nothing in it
        QCOMPARE(backendAsks.value(QStringLiteral("dashboard")), 0);
        QCOMPARE(backendAsks.value(QStringLiteral("dashboard/part")), 0);
        QCOMPARE(backendAsks.value(QStringLiteral("settings")), 0);
        QCOMPARE(backendAsks.value(QStringLiteral("settings/part")), 0);
        QCOMPARE(dashboard->renders, 1);
        QCOMPARE(dashboard->text(), QStringLiteral("loading|loading"));
        // A language change renders the pages beneath, and still nothing is asked.
        QEvent languageChange(QEvent::LanguageChange);
        // A hidden page still renders when sent a language change, but its watchers ask nothing,
        // and the labels stay "loading|loading".
        QCoreApplication::sendEvent(dashboard, &languageChange);
        QCOMPARE(dashboard->renders, 2);
        QTest::qWait(20); // a fixed wait: still nothing is asked in it
        QCOMPARE(backendAsks.value(QStringLiteral("dashboard")), 0);
        QCOMPARE(backendAsks.value(QStringLiteral("dashboard/part")), 0);
        QCOMPARE(dashboard->text(), QStringLiteral("loading|loading"));

        // Shown: asked once, and shown.
        router.pop();
        QTRY_COMPARE(settings->text(), QStringLiteral("settings answer|settings/part answer"));
        QCOMPARE(backendAsks.value(QStringLiteral("settings")), 1);
        QCOMPARE(backendAsks.value(QStringLiteral("settings/part")), 1);
        QCOMPARE(backendAsks.value(QStringLiteral("dashboard")), 0);
        router.pop();
        QTRY_COMPARE(dashboard->text(), QStringLiteral("dashboard answer|dashboard/part answer"));
        QCOMPARE(backendAsks.value(QStringLiteral("dashboard")), 1);
        QCOMPARE(backendAsks.value(QStringLiteral("dashboard/part")), 1);

        // A shell built under a page above the shells waits the same way.
        router.go(QStringLiteral("/verify-email"));
        flushDeletes();
        QVERIFY(!page(QStringLiteral("shell")));
        // Both the counts and the provider family are reset, so the counts below belong only to
        // the shell and pages built next.
        backendAsks.clear();
        container.invalidate(pageAnswerProvider);
        // The shell and its chain are built beneath the designer, which asks at once. The shell
        // waits like any page beneath, until the pop shows it. The dashboard, still beneath the
        // settings page, never asks.
        router.go(QStringLiteral("/settings/designer"));
        QCOMPARE(topName(router), QStringLiteral("designer"));
        QTRY_COMPARE(page(QStringLiteral("designer"))->text(), QStringLiteral("designer answer|designer/part answer"));
        QTest::qWait(50); // a fixed wait: the held shell asks nothing in it
        QVERIFY(page(QStringLiteral("shell")));
        QCOMPARE(backendAsks.value(QStringLiteral("shell")), 0);
        QCOMPARE(backendAsks.value(QStringLiteral("shell/part")), 0);
        router.pop();
        QTRY_COMPARE(page(QStringLiteral("shell"))->text(), QStringLiteral("shell answer|shell/part answer"));
        QTRY_COMPARE(page(QStringLiteral("settings"))->text(), QStringLiteral("settings answer|settings/part answer"));
        QCOMPARE(backendAsks.value(QStringLiteral("dashboard")), 0);
    }

    void redirectRunsOnEveryNavigation()
    {
        bool signedIn = false;
        QStringList seen;
        PDeclarativeRouter::Options setup = options(QStringLiteral("/settings"));
        // The callback sees every target location, including the initial one. Starting at
        // "/settings" calls it for "/settings", which goes to "/login", and again for "/login",
        // which stays.
        setup.redirect = [&](const PRouteState &state) -> std::optional<QString> {
            seen.append(state.location);
            if (!signedIn && state.path != QLatin1String("/login") && state.path != QLatin1String("/verify-email"))
                return QStringLiteral("/login");
            return std::nullopt;
        };
        PDeclarativeRouter router(setup);
        QCOMPARE(router.currentLocation(), QStringLiteral("/login"));
        QCOMPARE(seen, (QStringList{"/settings", "/login"}));

        seen.clear();
        router.go(QStringLiteral("/feedback/abc?id=1"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/login"));
        QCOMPARE(seen.first(), QStringLiteral("/feedback/abc?id=1"));

        // A push is redirected too: the page of the new location is pushed.
        auto task = router.push(QStringLiteral("/qr-codes"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/login"));
        QVERIFY(router.canPop());
        router.pop();

        router.go(QStringLiteral("/verify-email?email=a%40b.c"));
        QCOMPARE(topName(router), QStringLiteral("verifyEmail"));
        QCOMPARE(top(router)->m_state.queryParameter(QStringLiteral("email")), std::optional<QString>(QStringLiteral("a@b.c")));

        // Nothing but a redirect to the same location: stay.
        signedIn = true;
        router.go(QStringLiteral("/qr-codes"));
        QCOMPARE(topName(router), QStringLiteral("qrCodes"));
        QVERIFY(PTestWait::settle(std::move(task)).value);
    }

    void redirectRunsWhenTheRefreshSignalFires()
    {
        bool signedIn = false;
        bool hasRestaurant = true;
        int calls = 0;
        RefreshSource source;
        PDeclarativeRouter::Options setup = options();
        // The redirect sends everyone not signed in to "/login". Signed-in users without a
        // restaurant go to "/verify-email", and signed-in users on "/login" go to "/".
        setup.redirect = [&](const PRouteState &state) -> std::optional<QString> {
            ++calls;
            const bool authRoute = state.path == QLatin1String("/login");
            if (!signedIn)
                return authRoute ? std::nullopt : std::optional<QString>(QStringLiteral("/login"));
            if (!hasRestaurant && state.path != QLatin1String("/verify-email"))
                return QStringLiteral("/verify-email");
            return authRoute ? std::optional<QString>(QStringLiteral("/")) : std::nullopt;
        };
        PDeclarativeRouter router(setup);
        router.setRefreshSignal(&source, &RefreshSource::changed);
        QCOMPARE(router.currentLocation(), QStringLiteral("/login"));

        // Nothing changed: the stack stays as it is, pushed pages included.
        auto pushed = router.push(QStringLiteral("/login?again=1"));
        QPointer<QWidget> pushedPage = router.currentPage();
        const int before = calls;
        // A refresh runs the redirect once for the current location. When the redirect returns
        // nothing, the stack, pushed pages included, stays as it is.
        emit source.changed();
        QCOMPARE(calls, before + 1);
        QCOMPARE(router.currentPage(), pushedPage.data());
        QVERIFY(router.canPop());

        signedIn = true;
        // Now "/login" redirects to "/", which replaces the stack and settles the pushed page's
        // task with an empty result.
        emit source.changed();
        QCOMPARE(router.currentLocation(), QStringLiteral("/"));
        QCOMPARE(topName(router), QStringLiteral("dashboard"));
        QVERIFY(!PTestWait::settle(std::move(pushed)).value->has_value());

        hasRestaurant = false;
        router.refresh();
        QCOMPARE(router.currentLocation(), QStringLiteral("/verify-email"));

        // Another source replaces the first one.
        RefreshSource other;
        // Setting a new source disconnects the old one. Only the new source's signal triggers a
        // refresh, and the old source is ignored.
        router.setRefreshSignal(&other, &RefreshSource::changed);
        signedIn = false;
        emit source.changed();
        QCOMPARE(router.currentLocation(), QStringLiteral("/verify-email"));
        emit other.changed();
        QCOMPARE(router.currentLocation(), QStringLiteral("/login"));
    }

    void redirectLoopIsStopped_data()
    {
        QTest::addColumn<bool>("onRefresh");
        QTest::newRow("on navigation") << false;
        QTest::newRow("on refresh") << true;
    }

    void redirectLoopIsStopped()
    {
        QFETCH(bool, onRefresh);
        // In the navigation row the loop is active from the start. In the refresh row it is
        // switched on only after "/settings" is reached, so refresh hits it.
        bool looping = !onRefresh;
        int calls = 0;
        QStringList logs;
        PDeclarativeRouter::Options setup = options();
        setup.log = [&](const QString &text) { logs.append(text); };
        setup.redirect = [&](const PRouteState &state) -> std::optional<QString> {
            ++calls;
            if (!looping)
                return std::nullopt;
            // The callback alternates between "/settings" and "/qr-codes". The query on the
            // redirect target must never reach the error or the log.
            if (state.path == QLatin1String("/settings"))
                return QStringLiteral("/qr-codes?token=secret");
            if (state.path == QLatin1String("/qr-codes"))
                return QStringLiteral("/settings");
            return std::nullopt;
        };
        PDeclarativeRouter router(setup);
        if (onRefresh) {
            router.go(QStringLiteral("/settings"));
            looping = true;
            router.refresh();
        } else {
            router.go(QStringLiteral("/settings"));
        }
        // The router stops once it sees a location again and shows its not-found page. The error
        // lists the paths of the loop, and the location is the one first asked for.
        QVERIFY(calls < 10);
        QCOMPARE(topName(router), QStringLiteral("pRouterNotFoundPage"));
        QCOMPARE(router.currentState().error, QStringLiteral("Redirect loop: /settings -> /qr-codes -> /settings"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/settings"));
        auto *reason = router.currentPage()->findChild<QLabel *>(QStringLiteral("pRouterNotFoundReason"));
        QCOMPARE(reason->text(), router.currentState().error);
        QVERIFY(logs.contains(QStringLiteral("PDeclarativeRouter.redirect: /settings -> /qr-codes")));
        for (const QString &line : std::as_const(logs))
            QVERIFY2(!line.contains(QLatin1String("secret")), qPrintable(line));
    }

    void redirectLimitIsKept()
    {
        int calls = 0;
        PDeclarativeRouter::Options setup = options();
        setup.redirectLimit = 3;
        // Each "/feedback/N" redirects to N+1. With a limit of 3, the router follows "/feedback/1"
        // through "/feedback/4". The fourth redirect exceeds the limit, so the error lists five
        // locations.
        setup.redirect = [&](const PRouteState &state) -> std::optional<QString> {
            ++calls;
            if (!state.path.startsWith(QLatin1String("/feedback/")))
                return std::nullopt;
            return QStringLiteral("/feedback/%1").arg(state.pathParameters.value(QStringLiteral("id")).toInt() + 1);
        };
        PDeclarativeRouter router(setup);
        router.go(QStringLiteral("/feedback/1"));
        QCOMPARE(calls, 1 + 4); // the initial location, then /feedback/1 .. /feedback/4
        QCOMPARE(router.currentState().error,
                 QStringLiteral("Too many redirects: /feedback/1 -> /feedback/2 -> /feedback/3 -> /feedback/4 -> /feedback/5"));
        QCOMPARE(topName(router), QStringLiteral("pRouterNotFoundPage"));

        // Exactly at the limit is fine.
        calls = 0;
        router.go(QStringLiteral("/feedback/2"));
        QCOMPARE(router.currentState().error,
                 QStringLiteral("Too many redirects: /feedback/2 -> /feedback/3 -> /feedback/4 -> /feedback/5 -> /feedback/6"));
        // This callback stops at id 5. From "/feedback/1" that makes four redirects, which a limit
        // of 4 still allows, so the router lands on "/feedback/5" with no error.
        setup.redirectLimit = 4;
        setup.redirect = [&](const PRouteState &state) -> std::optional<QString> {
            const int id = state.pathParameters.value(QStringLiteral("id")).toInt();
            if (!state.path.startsWith(QLatin1String("/feedback/")) || id >= 5)
                return std::nullopt;
            return QStringLiteral("/feedback/%1").arg(id + 1);
        };
        PDeclarativeRouter exact(setup);
        exact.go(QStringLiteral("/feedback/1"));
        QCOMPARE(exact.currentLocation(), QStringLiteral("/feedback/5"));
        QVERIFY(exact.currentState().error.isEmpty());
    }

    void failingRedirectShowsTheErrorPage()
    {
        PDeclarativeRouter::Options setup = options();
        // A redirect that throws shows the not-found page. Its error names only the path, not the
        // query or the exception's message, and the settings page is never built.
        setup.redirect = [](const PRouteState &state) -> std::optional<QString> {
            if (state.path == QLatin1String("/settings"))
                throw PStateError(QStringLiteral("no container"));
            return std::nullopt;
        };
        PDeclarativeRouter router(setup);
        router.go(QStringLiteral("/settings?x=1"));
        QCOMPARE(topName(router), QStringLiteral("pRouterNotFoundPage"));
        QCOMPARE(router.currentState().error, QStringLiteral("Redirect failed at /settings"));
        QVERIFY(!router.view()->findChild<QWidget *>(QStringLiteral("settings")));
    }

    void unknownLocationShowsTheNotFoundPage()
    {
        // The error names the path only, and the reason label uses plain text, so the query never
        // shows on the page.
        PDeclarativeRouter router(options(QStringLiteral("/nowhere?token=abc")));
        QCOMPARE(topName(router), QStringLiteral("pRouterNotFoundPage"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/nowhere?token=abc"));
        QCOMPARE(router.currentState().error, QStringLiteral("No route for /nowhere"));
        auto *reason = router.currentPage()->findChild<QLabel *>(QStringLiteral("pRouterNotFoundReason"));
        QCOMPARE(reason->textFormat(), Qt::PlainText);
        QVERIFY(!reason->text().contains(QLatin1String("abc")));

        // Its button leads home.
        router.currentPage()->findChild<QPushButton *>(QStringLiteral("pRouterNotFoundHome"))->click();
        QCOMPARE(router.currentLocation(), QStringLiteral("/"));
        QCOMPARE(topName(router), QStringLiteral("dashboard"));

        // An application may bring its own.
        PDeclarativeRouter::Options setup = options();
        // A custom builder gets the state with the error set. Its fullPath is empty because no
        // route matched: ":id" takes one segment and has no children, so "/feedback/a/b" matches
        // nothing.
        setup.notFoundBuilder = [](const PRouteState &state, const PBuildContext &) {
            return new TestPage(QStringLiteral("custom404"), state);
        };
        PDeclarativeRouter custom(setup);
        custom.go(QStringLiteral("/feedback/a/b"));
        QCOMPARE(topName(custom), QStringLiteral("custom404"));
        QCOMPARE(top(custom)->m_state.error, QStringLiteral("No route for /feedback/a/b"));
        QVERIFY(custom.currentState().fullPath.isEmpty());
    }

    void navigationFromABuilderRunsAfterwards()
    {
        PDeclarativeRouter::Options setup = options();
        // A builder that calls go while the router is building queues that navigation until the
        // current one is done. Two locationChanged signals follow, "/old" and then "/settings".
        setup.routes.append(PRoute(QStringLiteral("/old"), [](const PRouteState &state, const PBuildContext &context) {
            context.router()->go(QStringLiteral("/settings"));
            return new TestPage(QStringLiteral("old"), state);
        }));
        PDeclarativeRouter router(setup);
        QSignalSpy changes(&router, &PDeclarativeRouter::locationChanged);
        router.go(QStringLiteral("/old"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/settings"));
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("/old"));
    }

    void logsCarryPathsOnly()
    {
        QStringList logs;
        RefreshSource source;
        // Every logged line must hold the path alone, with no query, fragment or encoded '?'.
        // pushPage logs the location it covers, a redirect logs both paths, and a not-found logs
        // its error.
        PDeclarativeRouter::Options setup = options(QStringLiteral("/login?token=t0#access_token=t1"));
        setup.log = [&](const QString &text) { logs.append(text); };
        setup.redirect = [](const PRouteState &state) -> std::optional<QString> {
            if (state.path == QLatin1String("/qr-codes"))
                return QStringLiteral("/settings?token=t2");
            return std::nullopt;
        };
        PDeclarativeRouter router(setup);
        router.setRefreshSignal(&source, &RefreshSource::changed);
        router.go(QStringLiteral("/verify-email?email=owner%40example.com&token=t3#t4"));
        router.go(QStringLiteral("/qr-codes?token=t5"));
        auto task = router.push(QStringLiteral("/feedback/abc%3Ftoken=t6"));
        auto page = router.pushPage(new QWidget);
        router.pop();
        router.pop();
        emit source.changed();
        router.go(QStringLiteral("/missing?token=t7"));

        const QStringList expected{
            "PDeclarativeRouter.start: /login",
            "PDeclarativeRouter.go: /verify-email",
            "PDeclarativeRouter.go: /qr-codes",
            "PDeclarativeRouter.redirect: /qr-codes -> /settings",
            "PDeclarativeRouter.push: /feedback/abc",
            "PDeclarativeRouter.pushPage: /feedback/abc",
            "PDeclarativeRouter.pop: /feedback/abc",
            "PDeclarativeRouter.pop: /settings",
            "PDeclarativeRouter.refresh: /settings",
            "PDeclarativeRouter.go: /missing",
            "PDeclarativeRouter.notFound: No route for /missing",
        };
        QCOMPARE(logs, expected);
        for (const QString &line : std::as_const(logs)) {
            QVERIFY2(!line.contains(QLatin1String("token")) && !line.contains(QLatin1Char('?'))
                         && !line.contains(QLatin1Char('#')) && !line.contains(QLatin1String("owner")),
                     qPrintable(line));
        }
        QVERIFY(PTestWait::settle(std::move(task)).value);
        QVERIFY(PTestWait::settle(std::move(page)).value);
    }

    void pathForLogging_data()
    {
        // The cut is made at the first '?', '#', "%3F" in either case, or "%23". An encoded slash
        // is kept, and an empty remainder logs as "/".
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("logged");
        QTest::newRow("query") << "/password-reset/update?token_hash=x&type=recovery" << "/password-reset/update";
        QTest::newRow("fragment") << "/login#access_token=x" << "/login";
        QTest::newRow("encoded question mark") << "/feedback%3Fid=1" << "/feedback";
        QTest::newRow("encoded question mark, upper case") << "/feedback%3fid=1" << "/feedback";
        QTest::newRow("encoded hash") << "/feedback%23x" << "/feedback";
        QTest::newRow("first mark wins") << "/a#b?c" << "/a";
        QTest::newRow("encoded slash stays") << "/feedback/a%2Fb" << "/feedback/a%2Fb";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("nothing left") << "?token=x" << "/";
        QTest::newRow("empty") << "" << "/";
    }

    void pathForLogging()
    {
        QFETCH(QString, location);
        // pathForLogging is static, so these rows need no router.
        QTEST(PDeclarativeRouter::pathForLogging(location), "logged");
    }
};

P_TEST_MAIN(TestDeclarativeRouter)
#include "test_declarative_router.moc"
