/*
 * Tests a ProviderWatcher, which records the providers a widget's render reads and runs the render
 * again later on the event loop when one of them changes. The two sample widgets, CounterView and
 * StackPage, follow the same pattern. Each constructs its watcher with a render callback and
 * renders once, and each render starts with beginRender() and reads through watch(). The global
 * counters disposals and requests record provider disposals and builds. Each test changes state
 * through the container's notifier and then spins the event loop so that queued renders can run.
 */
#include "platform/state/state.h"
#include "support/test_main.h"
#include "tests/platform/state/state_test_fixtures.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

// A screen part that follows providers: re-render on change, per-render watches, release on
// destruction.

namespace {

using PStateTest::CounterNotifier;

// Shared by every test; a fresh container starts its counter at 0, as the first check shows.
inline const NotifierProvider<CounterNotifier> counterProvider{"counterProvider"};

// Counts calls of the onDispose hook of detailsTextProvider, across rebuilds and final disposal
// alike.
struct Disposals
{
    int count = 0;
};
Disposals disposals;

// AutoDispose and dependent on the counter: when the counter changes while this is watched, it
// rebuilds and the old build's hook fires; when nobody watches it, it is disposed and the hook
// fires too.
inline const Provider<QString> detailsTextProvider{"detailsTextProvider",
                                                   [](Ref &ref) {
                                                       ref.onDispose([] { ++disposals.count; });
                                                       const int count = ref.watch(counterProvider);
                                                       return QStringLiteral("details of %1").arg(count);
                                                   },
                                                   AutoDispose};

// The widget shape every screen follows: connect, then render once; render() brings the
// children up to date from what it watches.
class CounterView : public QWidget
{
public:
    // The render callback captures this, so the labels must exist before any render; the
    // constructor's explicit render() at the end is what first tells the watcher what to watch.
    explicit CounterView(ProviderContainer &container, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_watcher(container, [this] { render(); })
        , m_count(new QLabel(this))
        , m_details(new QLabel(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_count);
        layout->addWidget(m_details);
        m_count->setObjectName(QStringLiteral("count"));
        render();
    }

    void render()
    {
        // Guards that the watcher never calls render from inside a watch call or a setText;
        // QVERIFY returns early from this void function on failure.
        QVERIFY(!m_rendering); // never re-entered
        m_rendering = true;
        ++renders;
        // Starts a new set of watches, so whatever this pass does not watch again can be released
        // after it.
        m_watcher.beginRender();
        const int count = m_watcher.watch(counterProvider);
        m_count->setText(QString::number(count));
        // The details are shown (and watched) only for odd counts.
        if (count % 2 == 1) {
            // Example: count 1 adds a second watch (watchedCount 2, "details of 1"); count 4 skips
            // it, and the details provider is released.
            m_details->setText(m_watcher.watch(detailsTextProvider));
            m_details->show();
        } else {
            m_details->hide();
        }
        m_rendering = false;
    }

    ProviderWatcher &watcher() { return m_watcher; }
    QString countText() const { return m_count->text(); }
    QString detailsText() const { return m_details->text(); }
    // Includes the constructor's render, so a fresh view reports 1.
    int renders = 0;

private:
    ProviderWatcher m_watcher;
    QLabel *m_count;
    QLabel *m_details;
    // Set only while render() runs; checked on entry.
    bool m_rendering = false;
};

// How often each page's own provider was built: a build stands for a request.
QMap<QString, int> requests;

// One AutoDispose build per page name; each build counts as a request and yields counter × 100,
// e.g. counter 2 gives 200.
inline const FutureProviderFamily<int, QString> pageDataProvider{"pageDataProvider",
                                                                 [](Ref &ref, const QString &page) -> QCoro::Task<int> {
                                                                     ++requests[page];
                                                                     co_return ref.watch(counterProvider) * 100;
                                                                 },
                                                                 AutoDispose};

// A page of a stack that follows its own visibility, as every page does.
class StackPage : public QWidget
{
public:
    // No parent is passed; QStackedWidget::addWidget reparents the page.
    StackPage(ProviderContainer &container, QString name)
        : m_watcher(container, [this] { render(); })
        , m_name(std::move(name))
        , m_label(new QLabel(this))
    {
        setObjectName(m_name);
        // Suspends the watcher whenever this widget is not visible, either as a non-current stack
        // page or inside a hidden window.
        m_watcher.followVisibility(this);
        // Runs even for a page that will start hidden, which is why each page makes one request at
        // construction.
        render();
    }

    void render()
    {
        ++renders;
        m_watcher.beginRender();
        const int count = m_watcher.watch(counterProvider);
        const AsyncValue<int> data = m_watcher.watch(pageDataProvider(m_name));
        // -1 stands in the label for a value not yet available; the tests wait until the real
        // value shows.
        m_label->setText(QStringLiteral("%1 / %2").arg(count).arg(data.value().value_or(-1)));
    }

    ProviderWatcher &watcher() { return m_watcher; }
    QString text() const { return m_label->text(); }
    int renders = 0;

private:
    ProviderWatcher m_watcher;
    QString m_name;
    QLabel *m_label;
};

} // namespace

class TestProviderWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test; requests is cleared inside the test that uses it.
    void init() { disposals = {}; }
    void rendersAgainWhenAWatchedProviderChanges();
    void changesOfOneTurnGiveOneRender();
    void releasesWhatTheLatestRenderNoLongerWatches();
    void destroyingTheWidgetReleasesEverything();
    void listenCallsDirectlyForTheWatchersLifetime();
    void hiddenPageDoesNoWork();
    void suspendedWatcherRendersOnceOnResume_data();
    void suspendedWatcherRendersOnceOnResume();
};

void TestProviderWatcher::rendersAgainWhenAWatchedProviderChanges()
{
    ProviderContainer container;
    CounterView view(container);
    QCOMPARE(view.countText(), QStringLiteral("0"));
    QCOMPARE(view.renders, 1);
    QSignalSpy changed(&view.watcher(), &ProviderWatcher::changed);

    container.notifier(counterProvider).setState(2);
    // setState only queues the render; the spy waits for the watcher's changed signal.
    QCOMPARE(view.renders, 1); // queued, not inside setState
    QVERIFY(changed.wait());
    QCOMPARE(view.renders, 2);
    QCOMPARE(view.countText(), QStringLiteral("2"));

    // An equal value is not a change, so nothing is queued.
    container.notifier(counterProvider).setState(2); // no change: no render
    QCoreApplication::processEvents();
    QCOMPARE(view.renders, 2);
}

void TestProviderWatcher::changesOfOneTurnGiveOneRender()
{
    ProviderContainer container;
    CounterView view(container);
    container.notifier(counterProvider).setState(2);
    container.notifier(counterProvider).setState(4);
    container.notifier(counterProvider).setState(6);
    // Three changes in one event loop turn collapse into one render: the constructor's plus one
    // gives 2.
    QTRY_COMPARE(view.countText(), QStringLiteral("6"));
    QCoreApplication::processEvents();
    QCOMPARE(view.renders, 2);
}

void TestProviderWatcher::releasesWhatTheLatestRenderNoLongerWatches()
{
    ProviderContainer container;
    CounterView view(container);
    QVERIFY(!container.exists(detailsTextProvider));

    container.notifier(counterProvider).setState(1);
    QTRY_COMPARE(view.detailsText(), QStringLiteral("details of 1"));
    QCOMPARE(view.watcher().watchedCount(), 2);
    container.notifier(counterProvider).setState(3);
    QTRY_COMPARE(view.detailsText(), QStringLiteral("details of 3"));
    // Trace: state 1 builds details (0 disposals); state 3 rebuilds it, firing the old build's
    // hook (1); state 4 leaves it unwatched, so it is disposed (2).
    QCOMPARE(disposals.count, 1); // rebuilt once (the old build's hook), not disposed
    QVERIFY(container.exists(detailsTextProvider));

    container.notifier(counterProvider).setState(4); // the details are no longer watched
    QTRY_VERIFY(!container.exists(detailsTextProvider));
    QCOMPARE(view.watcher().watchedCount(), 1);
    QCOMPARE(disposals.count, 2);
    QCOMPARE(view.countText(), QStringLiteral("4"));
}

void TestProviderWatcher::destroyingTheWidgetReleasesEverything()
{
    ProviderContainer container;
    // Set before construction, so the constructor's own render already watches the details.
    container.notifier(counterProvider).setState(1);
    auto view = std::make_unique<CounterView>(container);
    QCOMPARE(view->detailsText(), QStringLiteral("details of 1"));
    QCoreApplication::processEvents();
    QVERIFY(container.exists(detailsTextProvider));

    view.reset();
    // Release may be deferred, hence QTRY.
    QTRY_VERIFY(!container.exists(detailsTextProvider));
    // The watcher went with the widget, so this must not reach a freed render callback.
    container.notifier(counterProvider).setState(5); // nobody renders a dead widget
    QCoreApplication::processEvents();
}

void TestProviderWatcher::listenCallsDirectlyForTheWatchersLifetime()
{
    ProviderContainer container;
    QList<int> heard;
    {
        // A null render callback: only listen and read are used.
        ProviderWatcher watcher(container, nullptr);
        watcher.listen(counterProvider, [&heard](const int *, const int &next) { heard << next; });
        container.notifier(counterProvider).setState(1);
        // The listener gets a pointer to the previous value and a reference to the next one,
        // called inside setState.
        QCOMPARE(heard, QList<int>{1}); // directly, unlike onChange
        QCOMPARE(watcher.read(counterProvider), 1);
    }
    container.notifier(counterProvider).setState(2);
    // Destroying the watcher removed the listener, so state 2 is never heard.
    QCOMPARE(heard, QList<int>{1});
}

void TestProviderWatcher::hiddenPageDoesNoWork()
{
    requests.clear();
    ProviderContainer container;
    QStackedWidget stack;
    auto *front = new StackPage(container, QStringLiteral("front"));
    auto *back = new StackPage(container, QStringLiteral("back"));
    stack.addWidget(front);
    stack.addWidget(back);
    stack.resize(240, 120);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QVERIFY(!front->watcher().isSuspended());
    QVERIFY(back->watcher().isSuspended());
    QCOMPARE(front->text(), QStringLiteral("0 / 0"));
    QCOMPARE(back->text(), QStringLiteral("0 / 0"));
    // Both pages built their data once during their constructor renders, before visibility was
    // followed.
    QCOMPARE(requests, (QMap<QString, int>{{"front", 1}, {"back", 1}}));
    const int backRenders = back->renders;

    container.notifier(counterProvider).setState(1);
    QTRY_COMPARE(front->text(), QStringLiteral("1 / 100"));
    container.notifier(counterProvider).setState(2);
    QTRY_COMPARE(front->text(), QStringLiteral("2 / 200"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Front: construction, state 1 and state 2 give three builds.
    QCOMPARE(requests.value("front"), 3);
    QCOMPARE(requests.value("back"), 1); // no request for a hidden page
    QCOMPARE(back->renders, backRenders); // and no render
    // A suspended watcher still holds its watches, so the AutoDispose provider stays alive.
    QVERIFY(container.exists(pageDataProvider(QStringLiteral("back")))); // still kept

    // Shown: one request and one render for everything it missed.
    stack.setCurrentWidget(back);
    QVERIFY(!back->watcher().isSuspended());
    QVERIFY(front->watcher().isSuspended());
    QTRY_COMPARE(back->text(), QStringLiteral("2 / 200"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // One rebuild at state 2, with no replay of state 1.
    QCOMPARE(requests.value("back"), 2);
    QCOMPARE(back->renders, backRenders + 1);

    // Now the front page is the hidden one.
    const int frontRenders = front->renders;
    container.notifier(counterProvider).setState(3);
    QTRY_COMPARE(back->text(), QStringLiteral("3 / 300"));
    QCoreApplication::processEvents();
    QCOMPARE(requests.value("front"), 3);
    QCOMPARE(front->renders, frontRenders);

    // Hiding the whole window suspends the shown page too.
    stack.hide();
    QVERIFY(back->watcher().isSuspended());
    container.notifier(counterProvider).setState(4);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Back: construction, show, state 3 gave 3; state 4 arrives while hidden, so no build.
    QCOMPARE(requests.value("back"), 3);
    QCOMPARE(back->text(), QStringLiteral("3 / 300"));
    stack.show();
    QTRY_COMPARE(back->text(), QStringLiteral("4 / 400"));
    // Showing the window resumes the back page, which builds once for state 4.
    QCOMPARE(requests.value("back"), 4);
}

void TestProviderWatcher::suspendedWatcherRendersOnceOnResume_data()
{
    QTest::addColumn<int>("changes"); // while suspended
    QTest::addColumn<int>("renders"); // on resume
    // Counts are of renders after resume, beyond the constructor's one.
    QTest::newRow("nothing changed: no render") << 0 << 0;
    QTest::newRow("one change: one render") << 1 << 1;
    QTest::newRow("three changes: one render") << 3 << 1;
}

void TestProviderWatcher::suspendedWatcherRendersOnceOnResume()
{
    QFETCH(int, changes);
    QFETCH(int, renders);
    ProviderContainer container;
    CounterView view(container);
    view.watcher().setSuspended(true);
    for (int change = 1; change <= changes; ++change)
        container.notifier(counterProvider).setState(change * 2);
    QCoreApplication::processEvents();
    QCOMPARE(view.renders, 1);

    view.watcher().setSuspended(false);
    QCoreApplication::processEvents();
    // Two passes give any extra queued render a chance to run, so the count proves there is at
    // most one.
    QCoreApplication::processEvents();
    QCOMPARE(view.renders, 1 + renders);
    // With no changes the counter stays 0, matching "0".
    QCOMPARE(view.countText(), QString::number(changes * 2));
}

P_TEST_MAIN(TestProviderWatcher)
#include "test_provider_watcher.moc"
