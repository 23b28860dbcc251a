/*
 * Exercises the desktop host in one GUI test run under PHostApplication. It covers AppDelegate
 * turning user activities and command-line text into links on a PHostDeepLinkPlugin, the generated
 * plug-in registry and its order, and MainWindow's first geometry and central view. It also covers
 * an engine whose library cannot load, links passed between two PLinkHandover objects that share a
 * server name, the UI error hook and quitting when the last window closes. Each test builds its
 * own objects. The error hook and the application's event loop are process-wide, so the hook test
 * clears its handler at the end, and the quit test, which runs the loop to completion, is declared
 * last.
 */
#include "host/app_delegate.h"
#include "host/engine.h"
#include "host/generated_plugin_registrant.h"
#include "host/host_application.h"
#include "host/link_handover.h"
#include "host/main_window.h"
#include "host/window_fit.h"
#include "host/plugins/deep_link_plugin.h"
#include "platform/errors/error_hooks.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugins.h"
#include "support/test_main.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QUuid>

namespace {
// Throws a PStateError out of event() for QEvent::User and hands every other event to QObject, so
// a posted User event makes the exception leave Qt's event dispatch, where
// uncaughtEventHandlerErrorReachesHook expects the UI error hook to receive it.
class ThrowingObject : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw PStateError(QStringLiteral("thrown from an event handler"));
        return QObject::event(event);
    }
};
} // namespace

class TestHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void continueUserActivity_data();
    void continueUserActivity();
    void openLinkFromCommandLine_data();
    void openLinkFromCommandLine();
    void deepLinkPluginKeepsInitialLink();
    void pluginsRegisteredInFixedOrder();
    void mainWindowFrameAndTitle();
    void missingLibraryIsShownNotSilent();
    void linkForwardedToRunningInstance();
    void linksFromArguments();
    void uncaughtEventHandlerErrorReachesHook();
    void lastWindowClosedQuits();
};

// Only a browsing-web activity with an absolute URL is expected to be handled; another activity
// type, a missing URL (QString() gives an empty QUrl) and a relative path such as feedback/42 are
// all expected to be refused.
void TestHost::continueUserActivity_data()
{
    QTest::addColumn<QString>("activityType");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("handled");
    QTest::newRow("web link") << QStringLiteral("NSUserActivityTypeBrowsingWeb")
                              << QStringLiteral("https://portal.example.com/feedback/42?x=1") << true;
    QTest::newRow("handoff of another type") << QStringLiteral("com.example.handoff")
                                             << QStringLiteral("https://portal.example.com/feedback/42") << false;
    QTest::newRow("web activity without url") << QStringLiteral("NSUserActivityTypeBrowsingWeb") << QString() << false;
    QTest::newRow("web activity with a relative url") << QStringLiteral("NSUserActivityTypeBrowsingWeb")
                                                      << QStringLiteral("feedback/42") << false;
}

void TestHost::continueUserActivity()
{
    QFETCH(QString, activityType);
    QFETCH(QString, url);
    QFETCH(bool, handled);
    PHostDeepLinkPlugin links;
    QSignalSpy delivered(&links, &PDeepLinkPlugin::linkReceived);
    AppDelegate delegate(&links);
    // The return value and the signal must agree: a handled activity emits linkReceived exactly
    // once with the URL text unchanged, query included, and a refused one emits nothing.
    QCOMPARE(delegate.continueUserActivity(activityType, QUrl(url)), handled);
    QCOMPARE(delivered.size(), handled ? 1 : 0);
    if (handled)
        QCOMPARE(delivered.first().first().toString(), url);
}

void TestHost::openLinkFromCommandLine_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("handled");
    // Only the custom scheme and https count as links; a file URL and a plain word are refused.
    QTest::newRow("custom scheme") << QStringLiteral("parlivo://feedback/1") << true;
    QTest::newRow("web link") << QStringLiteral("https://portal.example.com/insights") << true;
    QTest::newRow("other scheme") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("no link") << QStringLiteral("hello") << false;
}

void TestHost::openLinkFromCommandLine()
{
    QFETCH(QString, link);
    QFETCH(bool, handled);
    PHostDeepLinkPlugin links;
    AppDelegate delegate(&links);
    QCOMPARE(delegate.openLink(link), handled);
    // A set latestLink is the trace of handling checked here, so a refused argument must leave the
    // plug-in with no link recorded.
    QCOMPARE(links.latestLink().has_value(), handled);
}

void TestHost::deepLinkPluginKeepsInitialLink()
{
    PHostDeepLinkPlugin links;
    QVERIFY(!links.initialLink());
    links.handleLink(QStringLiteral("parlivo://a"));
    links.handleLink(QStringLiteral("parlivo://b"));
    // The first link handled stays as initialLink while latestLink follows each new one: after a
    // then b, initial is a and latest is b.
    QCOMPARE(links.initialLink().value(), QStringLiteral("parlivo://a"));
    QCOMPARE(links.latestLink().value(), QStringLiteral("parlivo://b"));
}

void TestHost::pluginsRegisteredInFixedOrder()
{
    PPluginRegistry registry;
    registerGeneratedPlugins(registry);
    // Eleven names in a fixed order; the registry's own list and PPlugins::registrationOrder()
    // must both match it, so adding or moving a plug-in means changing this list as well.
    const QStringList expected{QStringLiteral("deep_links"),   QStringLiteral("updater"),
                               QStringLiteral("file_dialogs"), QStringLiteral("secure_storage"),
                               QStringLiteral("time_zone"),    QStringLiteral("version_info"),
                               QStringLiteral("printing"),     QStringLiteral("crash_native"),
                               QStringLiteral("sharing"),      QStringLiteral("preferences"),
                               QStringLiteral("url_launcher")};
    QCOMPARE(registry.names(), expected);
    QCOMPARE(PPlugins::registrationOrder(), expected);
    // Every registered plug-in answers to its interface.
    QVERIFY(registry.get<PDeepLinkPlugin>());
    QVERIFY(registry.get<PSecureStoragePlugin>());
    QVERIFY(registry.get<PPreferencesPlugin>());
    QVERIFY(registry.get<PUrlLauncherPlugin>());
    // Asking for an interface under a name registered for a different plug-in must throw
    // PStateError.
    QVERIFY_THROWS_EXCEPTION(PStateError, registry.get<PDeepLinkPlugin>(QStringLiteral("updater")));
}

void TestHost::mainWindowFrameAndTitle()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Parlivo"));
    QVERIFY(window.minimumWidth() < 960);
    window.move(40, 50);
    // Geometry is taken after the move and before setUp, so the comparison shows that installing
    // the engine and plug-ins neither moves nor resizes the window.
    const QRect before = window.geometry();
    PPluginRegistry registry;
    // The library path does not exist, so the engine never loads; setUp is still expected to fill
    // the registry and make the engine's view the central widget.
    window.setUp(std::make_unique<PEngine>(QStringLiteral("/nonexistent/libApp")), registry);
    QCOMPARE(window.geometry(), before);
    // The first size: the preferred one as far as the screen has room for it (test_main_window).
    const PWindowFit fit = PWindowFit::forScreen(*MainWindow::openingScreen(), {},
                                                 QSize(MainWindow::kInitialWidth, MainWindow::kInitialHeight),
                                                 QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight));
    QCOMPARE(window.size(), fit.geometry.size());
    QCOMPARE(window.centralWidget(), window.engine()->view());
    // Eleven matches the length of the list in pluginsRegisteredInFixedOrder.
    QCOMPARE(registry.names().size(), 11);
}

void TestHost::missingLibraryIsShownNotSilent()
{
    PEngine engine(QStringLiteral("/nonexistent/libApp"));
    QVERIFY(!engine.isLoaded());
    QVERIFY(!engine.errorString().isEmpty());
    // The test deletes the view through unique_ptr when it returns.
    std::unique_ptr<QWidget> view(engine.view());
    // Running an engine that did not load must leave a visible QLabel in its view whose text
    // contains "could not load".
    engine.run();
    auto *label = view->findChild<QLabel *>();
    QVERIFY(label);
    QVERIFY(label->text().contains(QStringLiteral("could not load")));
}

void TestHost::linkForwardedToRunningInstance()
{
    // A fresh UUID per run keeps the local server name apart from other runs and from any socket
    // left behind.
    const QString name = QStringLiteral("parlivo-test-") + QUuid::createUuid().toString(QUuid::Id128);
    PLinkHandover running(name);
    // Before anyone listens, forwarding gives up within its 200 ms wait and returns false.
    QVERIFY(!PLinkHandover(name).forwardToRunningInstance({QStringLiteral("parlivo://x")}, 200));
    QVERIFY(running.listen());
    QSignalSpy received(&running, &PLinkHandover::linkReceived);
    PLinkHandover second(name);
    QVERIFY(second.forwardToRunningInstance({QStringLiteral("parlivo://feedback/1"),
                                             QStringLiteral("https://portal.example.com/insights/7")}));
    // Links arrive through the local socket asynchronously, so QTRY_COMPARE spins the event loop
    // until both signals come, in the order they were sent.
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.at(0).first().toString(), QStringLiteral("parlivo://feedback/1"));
    QCOMPARE(received.at(1).first().toString(), QStringLiteral("https://portal.example.com/insights/7"));
}

void TestHost::linksFromArguments()
{
    // Only arguments with a link scheme survive, in their original order; an option flag and a
    // plain word are dropped.
    QCOMPARE(PLinkHandover::linksFromArguments({QStringLiteral("--verbose"), QStringLiteral("parlivo://a"),
                                                QStringLiteral("plain"), QStringLiteral("https://b/c")}),
             QStringList({QStringLiteral("parlivo://a"), QStringLiteral("https://b/c")}));
}

void TestHost::uncaughtEventHandlerErrorReachesHook()
{
    QString seen;
    // The handler captures the local seen by reference; the test clears the handler again at its
    // end, before seen goes out of scope.
    PErrorHooks::setUiErrorHandler([&seen](const std::exception_ptr &error, const QString &) {
        seen = PErrors::text(error);
    });
    ThrowingObject object;
    // postEvent only queues the event, so the throw happens later, inside the event loop that
    // QTRY_COMPARE spins.
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    // PErrors::text renders a PStateError as "Bad state: " followed by its message.
    QTRY_COMPARE(seen, QStringLiteral("Bad state: thrown from an event handler"));
    PErrorHooks::setUiErrorHandler({});
}

void TestHost::lastWindowClosedQuits()
{
    QVERIFY(AppDelegate::applicationSupportsSecureRestorableState());
    auto *window = new MainWindow;
    // WA_DeleteOnClose makes closing delete this heap window, so nothing else frees it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The close is scheduled 10 ms ahead, so it happens inside the exec() call below.
    QTimer::singleShot(10, window, &QWidget::close);
    // Closing the only window ends the event loop with 0; the guard would end it with 1.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
}

// The test main creates a PHostApplication, so qApp and the event loop used above belong to that
// application.
P_TEST_MAIN_WITH_APP(TestHost, PHostApplication)

#include "test_host.moc"
