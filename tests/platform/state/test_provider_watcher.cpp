#include "platform/state/state.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// A screen part that follows providers: re-render on change, per-render watches, release on
// destruction.

namespace {

class CounterNotifier : public Notifier<int>
{
public:
    int build() override { return 0; }
};
inline const NotifierProvider<CounterNotifier> counterProvider{"counterProvider"};

struct Disposals
{
    int count = 0;
};
Disposals disposals;

inline const Provider<QString> detailProvider{"detailProvider",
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
        QVERIFY(!m_rendering); // never re-entered
        m_rendering = true;
        ++renders;
        m_watcher.beginRender();
        const int count = m_watcher.watch(counterProvider);
        m_count->setText(QString::number(count));
        // The details are shown (and watched) only for odd counts.
        if (count % 2 == 1) {
            m_details->setText(m_watcher.watch(detailProvider));
            m_details->show();
        } else {
            m_details->hide();
        }
        m_rendering = false;
    }

    ProviderWatcher &watcher() { return m_watcher; }
    QString countText() const { return m_count->text(); }
    QString detailsText() const { return m_details->text(); }
    int renders = 0;

private:
    ProviderWatcher m_watcher;
    QLabel *m_count;
    QLabel *m_details;
    bool m_rendering = false;
};

} // namespace

class TestProviderWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { disposals = {}; }
    void rendersAgainWhenAWatchedProviderChanges();
    void changesOfOneTurnGiveOneRender();
    void releasesWhatTheLatestRenderNoLongerWatches();
    void destroyingTheWidgetReleasesEverything();
    void listenCallsDirectlyForTheWatchersLifetime();
};

void TestProviderWatcher::rendersAgainWhenAWatchedProviderChanges()
{
    ProviderContainer container;
    CounterView view(container);
    QCOMPARE(view.countText(), QStringLiteral("0"));
    QCOMPARE(view.renders, 1);
    QSignalSpy changed(&view.watcher(), &ProviderWatcher::changed);

    container.notifier(counterProvider).setState(2);
    QCOMPARE(view.renders, 1); // queued, not inside setState
    QVERIFY(changed.wait());
    QCOMPARE(view.renders, 2);
    QCOMPARE(view.countText(), QStringLiteral("2"));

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
    QTRY_COMPARE(view.countText(), QStringLiteral("6"));
    QCoreApplication::processEvents();
    QCOMPARE(view.renders, 2);
}

void TestProviderWatcher::releasesWhatTheLatestRenderNoLongerWatches()
{
    ProviderContainer container;
    CounterView view(container);
    QVERIFY(!container.exists(detailProvider));

    container.notifier(counterProvider).setState(1);
    QTRY_COMPARE(view.detailsText(), QStringLiteral("details of 1"));
    QCOMPARE(view.watcher().watchedCount(), 2);
    container.notifier(counterProvider).setState(3);
    QTRY_COMPARE(view.detailsText(), QStringLiteral("details of 3"));
    QCOMPARE(disposals.count, 1); // rebuilt once (the old build's hook), not disposed
    QVERIFY(container.exists(detailProvider));

    container.notifier(counterProvider).setState(4); // the details are no longer watched
    QTRY_VERIFY(!container.exists(detailProvider));
    QCOMPARE(view.watcher().watchedCount(), 1);
    QCOMPARE(disposals.count, 2);
    QCOMPARE(view.countText(), QStringLiteral("4"));
}

void TestProviderWatcher::destroyingTheWidgetReleasesEverything()
{
    ProviderContainer container;
    container.notifier(counterProvider).setState(1);
    auto view = std::make_unique<CounterView>(container);
    QCOMPARE(view->detailsText(), QStringLiteral("details of 1"));
    QCoreApplication::processEvents();
    QVERIFY(container.exists(detailProvider));

    view.reset();
    QTRY_VERIFY(!container.exists(detailProvider));
    container.notifier(counterProvider).setState(5); // nobody renders a dead widget
    QCoreApplication::processEvents();
}

void TestProviderWatcher::listenCallsDirectlyForTheWatchersLifetime()
{
    ProviderContainer container;
    QList<int> heard;
    {
        ProviderWatcher watcher(container, nullptr);
        watcher.listen(counterProvider, [&heard](const int *, const int &next) { heard << next; });
        container.notifier(counterProvider).setState(1);
        QCOMPARE(heard, QList<int>{1}); // directly, unlike onChange
        QCOMPARE(watcher.read(counterProvider), 1);
    }
    container.notifier(counterProvider).setState(2);
    QCOMPARE(heard, QList<int>{1});
}

QTEST_MAIN(TestProviderWatcher)
#include "test_provider_watcher.moc"
