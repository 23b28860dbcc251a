/*
 * Starts the app from the exported entry point. PAppStartup::main optionally starts crash
 * reporting and then calls runApp. runApp awaits the startup steps in a fixed order, builds the
 * provider container from their results and the feature bindings, stores it globally, installs UI
 * and async error handlers, and puts the root widget into the given view. If any step throws, the
 * failure is logged, captured and flushed within a time limit, and the view shows a startup error
 * screen instead. The container and crash reporter live in file-scope globals, and
 * releaseContainer runs as a post routine to clear the container before the application object
 * goes away.
 */
#include "app/app_entry.h"
#include "app/app_startup.h"

#include "app/app_config.h"
#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/providers/app_repository_providers.h"
#include "app/features/app/ui/feature_bindings.h"
#include "app/features/app/ui/parlivo_app.h"
#include "app/providers/core_providers.h"
#include "app/startup_error_app.h"
#include "app/ui/design/design.h"
#include "app/utils/app_error.h"
#include "app/utils/connection.h"
#include "app/utils/crash_report_filter.h"
#include "app/utils/test_lab.h"
#include "app/utils/web_links.h"
#include "platform/async/async.h"
#include "platform/crash/crash_reporter.h"
#include "platform/errors/error_hooks.h"
#include "platform/errors/exceptions.h"
#include "platform/state/state.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Owned here for the rest of the process; PCrashReporter::setCurrent receives only the raw
// pointer.
std::unique_ptr<PCrashReporter> g_crashReporter;
// Owns the container; setAppContainer and PAppStartup::container() hand out the raw pointer.
std::unique_ptr<ProviderContainer> g_container;

bool isSentryEnabled()
{
    // Whether crash reporting is on comes from PTestLab and is checked again on each call.
    return PTestLab::isCrashReportingEnabled();
}

// Replaces whatever the view shows by `root`.
void show(QWidget *view, QWidget *root)
{
    // Creates a zero-margin vertical layout on first use, so root fills the view.
    if (!view->layout()) {
        auto *layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Takes out every item; old widgets are deleted later, so one still handling an event is not
    // freed under it.
    while (QLayoutItem *item = view->layout()->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    // Reparenting makes the view own root.
    root->setParent(view);
    view->layout()->addWidget(root);
    root->show();
}

void startCrashReporting(const QString &dsn)
{
    PCrashReporter::Options options;
    options.dsn = dsn;
    options.tracesSampleRate = PAppStartup::tracesSampleRate;
    options.diagnosticLevel = QStringLiteral("error");
    // Every event passes through the app's filter before it is sent.
    options.beforeSend = [](PCrashEvent event) { return filterParlivoSentryEvent(std::move(event)); };
    // The release name is a fixed prefix followed by the version from ParlivoConfig.
    options.release = QStringLiteral("parlivo@") + QString::fromLatin1(ParlivoConfig::appVersion);
    g_crashReporter = std::make_unique<PCrashReporter>(std::move(options));
    // Registered as current only once the unique_ptr holds the reporter, so the raw pointer stays
    // valid.
    PCrashReporter::setCurrent(g_crashReporter.get());
}

QCoro::Task<std::unique_ptr<ProviderContainer>> createAppContainer(ParlivoLoggerPtr logger,
                                                                   const PAppStartup::Steps &steps)
{
    // The four steps run one after another in this order; a throw in any of them ends this
    // coroutine and reaches the catch in runApp.
    const std::shared_ptr<PSupabaseDataSource> supabase = co_await steps.supabaseDataSource(logger);
    logger->d(QStringLiteral("main: backend data source ready"));
    const std::shared_ptr<PSharedPrefsDataSource> prefs = co_await steps.sharedPrefsDataSource(logger);
    logger->d(QStringLiteral("main: preferences loaded"));
    const std::shared_ptr<PDesign> design = co_await steps.design(logger);
    logger->d(QStringLiteral("main: themes built"));
    const std::shared_ptr<PConnection> connection = co_await steps.connection(logger);
    logger->d(QStringLiteral("main: connectivity watcher ready"));

    // The values built above replace the default providers.
    std::vector<ProviderOverride> overrides{
        loggerProvider.overrideWithValue(logger),
        designProvider.overrideWithValue(design),
        connectionProvider.overrideWithValue(connection),
        sharedPrefsDataSourceProvider.overrideWithValue(prefs),
        supabaseDataSourceProvider.overrideWith([supabase](Ref &ref) {
            // When the container disposes this provider, the backend data source is disposed
            // asynchronously; the captured shared_ptr keeps it alive for dispose().
            ref.onDispose([supabase] { PAsync::fireAndForget(supabase->dispose()); });
            return supabase;
        }),
    };
    // Feature bindings are appended after the core overrides.
    for (ProviderOverride &binding : PAppStartup::bindings())
        overrides.push_back(std::move(binding));
    co_return std::make_unique<ProviderContainer>(std::move(overrides));
}

QCoro::Task<void> runApp(QPointer<QWidget> view, PAppStartup::Options options)
{
    // Uses the caller's logger when one is given, else a new one.
    const ParlivoLoggerPtr logger = options.logger ? options.logger : std::make_shared<ParlivoLogger>();
    logger->d(QStringLiteral("main: starting"));
    std::exception_ptr failure;
    try {
        std::unique_ptr<ProviderContainer> container = co_await createAppContainer(logger, options.steps);
        // Stored globally first, so container() and the post routine both see it.
        g_container = std::move(container);
        setAppContainer(g_container.get());
        // Left to the end of the process, the container would be destroyed after the providers
        // it refers to.
        static const bool releasedWithTheApplication = [] {
            // The static initializer runs once per process, so a second startup registers no
            // second post routine.
            qAddPostRoutine(&PAppStartup::releaseContainer);
            return true;
        }();
        Q_UNUSED(releasedWithTheApplication)
        logger->d(QStringLiteral("main: container created"));

        // UI toolkit errors are logged with their stack and captured for crash reporting when it
        // is enabled.
        PErrorHooks::setUiErrorHandler([logger](const std::exception_ptr &error, const QString &stack) {
            logger->e(QStringLiteral("UiToolkitError: ") + PErrors::text(error), error, stack);
            if (isSentryEnabled())
                PAppError::capture(error, stack);
        });
        // Errors that no coroutine caught are logged and captured the same way, without a stack.
        PAsync::setUncaughtErrorHandler([logger](std::exception_ptr error) {
            logger->e(QStringLiteral("PlatformDispatcherError"), error, {});
            if (isSentryEnabled())
                PAppError::capture(error, {});
        });
        logger->d(QStringLiteral("main: error hooks installed"));

        // The view may have been destroyed while startup awaited; the QPointer is then null and
        // nothing is shown.
        if (view)
            show(view, options.steps.root(*g_container, view));
        // Returning here skips the failure path below.
        co_return;
    } catch (...) {
        // The exception is kept and handled after the try block, because co_await is not allowed
        // inside a catch handler.
        failure = std::current_exception();
    }

    logger->e(QStringLiteral("main: startup failed"), failure, {});
    // Captures only when reporting is enabled and a reporter was started; under Test Lab none
    // exists.
    if (isSentryEnabled() && g_crashReporter) {
        PAppError::capture(failure, {});
        // Bounded, so an unreachable ingest host never holds the error screen back.
        co_await g_crashReporter->flush(options.crashReportWait);
    }
    if (view)
        show(view, new StartupErrorApp);
}

} // namespace

// Each member of Steps is a separate callable, so one step can be swapped without touching the
// others.
PAppStartup::Steps PAppStartup::Steps::defaults()
{
    Steps steps;
    steps.supabaseDataSource = [](ParlivoLoggerPtr logger) -> QCoro::Task<std::shared_ptr<PSupabaseDataSource>> {
        auto dataSource = std::make_shared<PSupabaseDataSource>();
        co_await dataSource->initialize(logger);
        co_return dataSource;
    };
    steps.sharedPrefsDataSource = [](ParlivoLoggerPtr logger) -> QCoro::Task<std::shared_ptr<PSharedPrefsDataSource>> {
        auto dataSource = std::make_shared<PSharedPrefsDataSource>();
        co_await dataSource->initialize(logger);
        co_return dataSource;
    };
    steps.design = [](ParlivoLoggerPtr logger) -> QCoro::Task<std::shared_ptr<PDesign>> {
        auto design = std::make_shared<PDesign>();
        // The design initializes synchronously; the coroutine only wraps it so it matches the
        // other steps.
        design->initialize(logger);
        co_return design;
    };
    steps.connection = [](ParlivoLoggerPtr logger) -> QCoro::Task<std::shared_ptr<PConnection>> {
        auto connection = std::make_shared<PConnection>();
        co_await connection->initialize(logger);
        co_return connection;
    };
    steps.root = [](ProviderContainer &container, QWidget *parent) -> QWidget * {
        // The root widget is built on the container with the view as parent; show() reparents it
        // to the view again.
        return new ParlivoApp(container, parent);
    };
    return steps;
}

QCoro::Task<void> PAppStartup::main(QWidget *view, Options options)
{
    QPointer<QWidget> guardedView(view);
    // An empty DSN in Options falls back to the built-in config value.
    if (options.sentryDsn.isEmpty())
        options.sentryDsn = QString::fromUtf8(ParlivoConfig::sentryDsn);
    if (isSentryEnabled()) {
        // Test Lab detection is awaited only when reporting is enabled.
        const bool testLab = co_await isFirebaseTestLab();
        if (!testLab) {
            // Crash reporting starts before runApp, so failures during startup can be captured.
            startCrashReporting(options.sentryDsn);
            co_await runApp(guardedView, std::move(options));
            co_return;
        }
        qInfo().noquote() << "Firebase Test Lab detected - Sentry disabled";
    }
    co_await runApp(guardedView, std::move(options));
}

ProviderContainer *PAppStartup::container()
{
    return g_container.get();
}

void PAppStartup::releaseContainer()
{
    // Clears the global app container only if it still points at this one, leaving any other
    // container in place.
    if (appContainer() == g_container.get())
        setAppContainer(nullptr);
    // Destroys the container; later container() calls return null.
    g_container.reset();
}

std::vector<ProviderOverride> PAppStartup::bindings()
{
    std::vector<ProviderOverride> bindings = featureBindings();
    // The URL lookup watches the repository provider and forwards each lookup to it, moving the
    // arguments along.
    bindings.push_back(appUrlLookupProvider.overrideWith([](Ref &ref) {
        const std::shared_ptr<PAppUrlRepository> repository = ref.watch(appUrlRepositoryProvider);
        return PAppUrlLookup([repository](QString key, PLocale locale, QString fallback) {
            return repository->getUrl(std::move(key), std::move(locale), std::move(fallback));
        });
    }));
    return bindings;
}

extern "C" void parlivoAppEntry(QWidget *view)
{
    // Startup runs detached with default Options, so the entry point returns before startup
    // finishes.
    PAsync::fireAndForget(PAppStartup::main(view, {}));
}
