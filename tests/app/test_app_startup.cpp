/*
 * Tests PAppStartup::main and the application's error reporting, with a scripted HTTP server
 * receiving reports through a DSN built from the key and the server's port. Creation steps come
 * from offlineSteps, and single steps are replaced by coroutines that throw to drive the error
 * screen. The tests check the error screen's widgets, the number and content of reports the server
 * received, the container and providers that main leaves behind, and the global error hooks that
 * main installs. cleanup removes those hooks and resets the Test Lab answer so that each test
 * starts from nothing.
 */
#include "app/app_startup.h"
#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/utils/app_error.h"
#include "platform/backend/bounded_http_client.h"
#include "app/utils/connection.h"
#include "app/utils/test_lab.h"
#include "platform/async/async.h"
#include "platform/crash/crash_reporter.h"
#include "platform/errors/error_hooks.h"
#include "platform/errors/exceptions.h"
#include "support/fake_plugins.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Used as the user part of every DSN in these tests.
const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");

// Filled by recordMessages only while that handler is installed; init clears it.
QStringList g_messages;
void recordMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// Adds a sink at construction, so it only sees entries logged after it was built; the sink holds a
// pointer to this recorder, so the recorder must stay where it was made while the logger can log.
struct LogRecorder
{
    explicit LogRecorder(const ParlivoLoggerPtr &logger)
    {
        logger->addSink([this](const ParlivoLogger::Entry &entry) { entries.append(entry); });
    }
    // A match needs both the level and the whole message to be equal.
    bool has(ParlivoLogger::Level level, const QString &message) const
    {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const auto &e) { return e.level == level && e.message == message; });
    }
    QList<ParlivoLogger::Entry> entries;
};

// Creation steps that need no backend: the real objects, not initialised where that needs a server.
PAppStartup::Steps offlineSteps()
{
    // Starts from the defaults, so any step not replaced here, such as the design, stays real.
    PAppStartup::Steps steps = PAppStartup::Steps::defaults();
    // The data source is created but not initialized, so no backend is contacted.
    steps.supabaseDataSource = [](ParlivoLoggerPtr) -> QCoro::Task<std::shared_ptr<PSupabaseDataSource>> {
        co_return std::make_shared<PSupabaseDataSource>();
    };
    // Preferences are backed by the fake preferences plugin and are initialized with the step's
    // logger.
    steps.sharedPrefsDataSource = [](ParlivoLoggerPtr logger) -> QCoro::Task<std::shared_ptr<PSharedPrefsDataSource>> {
        auto prefs = std::make_shared<PSharedPrefsDataSource>(std::make_shared<PFakePreferencesPlugin>());
        co_await prefs->initialize(logger);
        co_return prefs;
    };
    steps.connection = [](ParlivoLoggerPtr) -> QCoro::Task<std::shared_ptr<PConnection>> {
        co_return std::make_shared<PConnection>();
    };
    return steps;
}

// Takes the third line of the request body, parses it as JSON and reads the type of the first
// entry under exception.values.
QString eventType(const PRecordedRequest &request)
{
    const QList<QByteArray> lines = request.body.split('\n');
    const QJsonObject payload = QJsonDocument::fromJson(lines.value(2)).object();
    return payload.value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray()
        .first().toObject().value(QStringLiteral("type")).toString();
}
} // namespace

class TestAppStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void failedCreationShowsErrorScreenAndReportsOnce();
    void unreachableIngestDoesNotHoldErrorScreen();
    void testLabDisablesCrashReporting();
    void startsRootInsideContainer();
    void mustBeOverriddenProviders_data();
    void mustBeOverriddenProviders();
    void globalHooksLogAndReport();
    void reportSkipsNoiseButLogsIt();
    void boundedClientIsSharedAndClosedOnDispose();

private:
    std::unique_ptr<PScriptedHttpServer> m_ingest;
    std::unique_ptr<QWidget> m_view;
    ParlivoLoggerPtr m_logger;
};

void TestAppStartup::init()
{
    // The ingest server answers every report with 200 and "{}" unless a test replaces the reply,
    // and the Test Lab answer is reset before each test.
    PTestLab::setAnswer(std::nullopt);
    m_ingest = std::make_unique<PScriptedHttpServer>();
    m_ingest->setDefaultReply(PScriptedReply::json(200, "{}"));
    m_view = std::make_unique<QWidget>();
    m_logger = std::make_shared<ParlivoLogger>(false);
    g_messages.clear();
}

void TestAppStartup::cleanup()
{
    // Removes the handlers that startup installs, so a later test's errors do not reach this
    // test's logger or container.
    PErrorHooks::setUiErrorHandler({});
    PAsync::setUncaughtErrorHandler({});
    PTestLab::setAnswer(std::nullopt);
    m_view.reset();
}

void TestAppStartup::failedCreationShowsErrorScreenAndReportsOnce()
{
    LogRecorder log(m_logger);
    PAppStartup::Steps steps = offlineSteps();
    steps.supabaseDataSource = [](ParlivoLoggerPtr) -> QCoro::Task<std::shared_ptr<PSupabaseDataSource>> {
        // The throw runs on the first resume; the unreachable co_return is what makes the lambda a
        // coroutine at all.
        throw PGeneralException(QStringLiteral("backend client could not be initialised"));
        co_return std::shared_ptr<PSupabaseDataSource>();
    };
    bool designBuilt = false;
    // Records whether the sequence got as far as the design step.
    steps.design = [&designBuilt](ParlivoLoggerPtr) -> QCoro::Task<std::shared_ptr<PDesign>> {
        designBuilt = true;
        co_return std::shared_ptr<PDesign>();
    };
    const QString dsn = QStringLiteral("http://%1@127.0.0.1:%2/9").arg(key).arg(m_ingest->port());
    const auto outcome = PTestWait::settle(PAppStartup::main(m_view.get(), {dsn, steps, m_logger, 3s}));
    // main completes without an error even though a step threw: the failure is logged, reported
    // and shown on screen instead.
    QVERIFY(outcome.done && !outcome.error);

    QVERIFY(!designBuilt); // the sequence stops at the failing step
    QVERIFY(log.has(ParlivoLogger::Level::Error, QStringLiteral("main: startup failed")));
    auto *title = m_view->findChild<QLabel *>(QStringLiteral("startupErrorTitle"));
    auto *message = m_view->findChild<QLabel *>(QStringLiteral("startupErrorMessage"));
    QVERIFY(title && message);
    QCOMPARE(title->text(), QStringLiteral("Parlivo could not start"));
    QCOMPARE(message->text(), QStringLiteral("Please restart the app and try again."));
    QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("parlivoApp")));
    // The report was sent before the screen showed.
    QCOMPARE(m_ingest->requestCount(), 1);
    // The single report carries the type "Exception" in its first exception value.
    QCOMPARE(eventType(m_ingest->lastRequest()), QStringLiteral("Exception"));
}

void TestAppStartup::unreachableIngestDoesNotHoldErrorScreen()
{
    PScriptedReply held = PScriptedReply::json(200, "{}");
    // The server keeps this reply back until releaseHeld, so the report never gets an answer
    // during main.
    held.holdUntilReleased = true;
    m_ingest->setDefaultReply(held);
    PAppStartup::Steps steps = offlineSteps();
    steps.sharedPrefsDataSource = [](ParlivoLoggerPtr) -> QCoro::Task<std::shared_ptr<PSharedPrefsDataSource>> {
        throw PGeneralException(QStringLiteral("preferences unreadable"));
        co_return std::shared_ptr<PSharedPrefsDataSource>();
    };
    const QString dsn = QStringLiteral("http://%1@127.0.0.1:%2/9").arg(key).arg(m_ingest->port());
    // Given 100ms instead of 3s, main finishes within the 3000 ms settle limit although the report
    // is never answered.
    const auto outcome = PTestWait::settle(PAppStartup::main(m_view.get(), {dsn, steps, m_logger, 100ms}), 3000);
    QVERIFY(outcome.done);
    QVERIFY(m_view->findChild<QLabel *>(QStringLiteral("startupErrorTitle")));
    // The report still goes out; on a busy machine it may reach the server after the screen showed.
    QVERIFY(m_ingest->waitForRequests(1));
    QCOMPARE(m_ingest->requestCount(), 1);
    // Lets the held reply go, so the server has no open request left at teardown.
    m_ingest->releaseHeld();
}

void TestAppStartup::testLabDisablesCrashReporting()
{
    // Detection always reports a Test Lab run, which turns crash reporting off.
    class LabPlatform : public FirebaseTestLabPlatform
    {
    public:
        QCoro::Task<bool> isFirebaseTestLab() override { co_return true; }
    };
    FirebaseTestLabPlatform::setInstance(std::make_unique<LabPlatform>());
    // Captures Qt messages only around main; the previous handler and the Test Lab instance are
    // restored before any assertion.
    const auto previous = qInstallMessageHandler(recordMessages);
    PAppStartup::Steps steps = offlineSteps();
    steps.supabaseDataSource = [](ParlivoLoggerPtr) -> QCoro::Task<std::shared_ptr<PSupabaseDataSource>> {
        throw PGeneralException(QStringLiteral("backend down"));
        co_return std::shared_ptr<PSupabaseDataSource>();
    };
    const QString dsn = QStringLiteral("http://%1@127.0.0.1:%2/9").arg(key).arg(m_ingest->port());
    const auto outcome = PTestWait::settle(PAppStartup::main(m_view.get(), {dsn, steps, m_logger, 3s}));
    qInstallMessageHandler(previous);
    FirebaseTestLabPlatform::setInstance(nullptr);

    QVERIFY(outcome.done);
    QVERIFY(g_messages.contains(QStringLiteral("Firebase Test Lab detected - Sentry disabled")));
    QVERIFY(m_view->findChild<QLabel *>(QStringLiteral("startupErrorTitle")));
    QTest::qWait(50); // a fixed wait: nothing is sent in it
    QCOMPARE(m_ingest->requestCount(), 0);
    // Reports are off too, but still logged.
    LogRecorder log(m_logger);
    // reportWith takes the logger directly; it still logs the context line, but nothing reaches
    // the server.
    PTestWait::settle(PAppError::reportWith(*m_logger, std::make_exception_ptr(PStateError(QStringLiteral("x"))),
                                              {}, QStringLiteral("X.y failed")));
    QVERIFY(log.has(ParlivoLogger::Level::Error, QStringLiteral("X.y failed")));
    QTest::qWait(50); // a fixed wait: nothing is sent in it
    QCOMPARE(m_ingest->requestCount(), 0);
}

void TestAppStartup::startsRootInsideContainer()
{
    // An empty DSN and steps that all succeed, so the main application widget is built instead of
    // the error screen.
    const auto outcome = PTestWait::settle(PAppStartup::main(m_view.get(), {QString(), offlineSteps(), m_logger, 3s}));
    QVERIFY(outcome.done && !outcome.error);
    QVERIFY(m_view->findChild<QWidget *>(QStringLiteral("parlivoApp")));
    QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("startupErrorApp")));
    QVERIFY(appContainer());
    QCOMPARE(appContainer(), PAppStartup::container());
    QCOMPARE(appContainer()->read(loggerProvider), m_logger);
    QVERIFY(appContainer()->read(designProvider)->isInitialized());
    QVERIFY(appContainer()->read(supabaseDataSourceProvider));
}

void TestAppStartup::mustBeOverriddenProviders_data()
{
    // which selects the provider read in the switch below; name is the text the expected error
    // must start with.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("name");
    QTest::newRow("logger") << 0 << QStringLiteral("loggerProvider");
    QTest::newRow("design") << 1 << QStringLiteral("designProvider");
    QTest::newRow("connection") << 2 << QStringLiteral("connectionProvider");
    QTest::newRow("prefs") << 3 << QStringLiteral("sharedPrefsDataSourceProvider");
    QTest::newRow("supabase") << 4 << QStringLiteral("supabaseDataSourceProvider");
}

void TestAppStartup::mustBeOverriddenProviders()
{
    QFETCH(int, which);
    QFETCH(QString, name);
    // A container without any overrides, so each of these providers throws on its first read.
    ProviderContainer container;
    try {
        switch (which) {
        case 0: container.read(loggerProvider); break;
        case 1: container.read(designProvider); break;
        case 2: container.read(connectionProvider); break;
        case 3: container.read(sharedPrefsDataSourceProvider); break;
        case 4: container.read(supabaseDataSourceProvider); break;
        }
        // Reached only if the read returned instead of throwing.
        QFAIL("no error");
    } catch (const PUnsupportedError &error) {
        QCOMPARE(error.message(), name + QStringLiteral(" must be overridden at ProviderContainer creation"));
    }
}

void TestAppStartup::globalHooksLogAndReport()
{
    LogRecorder log(m_logger);
    const QString dsn = QStringLiteral("http://%1@127.0.0.1:%2/9").arg(key).arg(m_ingest->port());
    QVERIFY(PTestWait::settle(PAppStartup::main(m_view.get(), {dsn, offlineSteps(), m_logger, 3s})).done);

    // Checked straight after the call: the uncaught error is logged as PlatformDispatcherError
    // before fireAndForget returns.
    PAsync::fireAndForget([]() -> QCoro::Task<void> {
        throw PStateError(QStringLiteral("late failure"));
        co_return;
    }());
    QVERIFY(log.has(ParlivoLogger::Level::Error, QStringLiteral("PlatformDispatcherError")));
    PErrorHooks::reportUiError(std::make_exception_ptr(PArgumentError(QStringLiteral("bad paint"))));
    QVERIFY(std::any_of(log.entries.begin(), log.entries.end(), [](const auto &e) {
        return e.level == ParlivoLogger::Level::Error && e.message.startsWith(QStringLiteral("UiToolkitError"));
    }));
    // One report from each hook reaches the server.
    QVERIFY(m_ingest->waitForRequests(2));
    // Captures of the global hooks carry no tag; the application keeps running.
    for (const PRecordedRequest &request : m_ingest->requests())
        QVERIFY(!request.body.contains("app_error_context"));
    QVERIFY(m_view->findChild<QWidget *>(QStringLiteral("parlivoApp")));
}

void TestAppStartup::reportSkipsNoiseButLogsIt()
{
    LogRecorder log(m_logger);
    const QString dsn = QStringLiteral("http://%1@127.0.0.1:%2/9").arg(key).arg(m_ingest->port());
    QVERIFY(PTestWait::settle(PAppStartup::main(m_view.get(), {dsn, offlineSteps(), m_logger, 3s})).done);
    ProviderContainer &container = *appContainer();

    // The authentication error with status 400 is logged but not sent; only the second report
    // reaches the server, tagged with its context.
    PTestWait::settle(PAppError::report(container,
                                          std::make_exception_ptr(PAuthApiException(
                                              QStringLiteral("Invalid login credentials"), 400)),
                                          {}, QStringLiteral("PAuthenticationRepository.signIn failed")));
    QVERIFY(log.has(ParlivoLogger::Level::Error, QStringLiteral("PAuthenticationRepository.signIn failed")));
    PTestWait::settle(PAppError::report(container, std::make_exception_ptr(PStateError(QStringLiteral("no element"))),
                                          {}, QStringLiteral("RestaurantNotifier.create failed")));
    QVERIFY(m_ingest->waitForRequests(1));
    QTest::qWait(50); // a fixed wait: no second report is sent in it
    QCOMPARE(m_ingest->requestCount(), 1);
    QVERIFY(m_ingest->lastRequest().body.contains(R"("app_error_context":"RestaurantNotifier.create failed")"));
}

void TestAppStartup::boundedClientIsSharedAndClosedOnDispose()
{
    // Only the logger is overridden; the bounded client needs no override, is read twice as the
    // same instance, and is closed by dispose.
    ProviderContainer container({loggerProvider.overrideWithValue(m_logger)});
    const auto first = container.read(boundedHttpClientProvider);
    QCOMPARE(container.read(boundedHttpClientProvider), first);
    QVERIFY(!first->isClosed());
    container.dispose();
    QVERIFY(first->isClosed());
}

P_TEST_MAIN(TestAppStartup)
#include "test_app_startup.moc"
