#pragma once

#include "app/utils/parlivo_logger.h"
#include "platform/state/provider_override.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class ProviderContainer;
class PConnection;
class PDesign;
class PSharedPrefsDataSource;
class PSupabaseDataSource;
class QWidget;

// How the application library starts: crash reporting, logger, the dependency container with the
// services that must exist before the first screen, the global error hooks and the root.
class PAppStartup
{
public:
    // The creation steps of the container, in their order; replaceable in tests.
    struct Steps
    {
        std::function<QCoro::Task<std::shared_ptr<PSupabaseDataSource>>(ParlivoLoggerPtr)> supabaseDataSource;
        std::function<QCoro::Task<std::shared_ptr<PSharedPrefsDataSource>>(ParlivoLoggerPtr)> sharedPrefsDataSource;
        std::function<QCoro::Task<std::shared_ptr<PDesign>>(ParlivoLoggerPtr)> design;
        std::function<QCoro::Task<std::shared_ptr<PConnection>>(ParlivoLoggerPtr)> connection;
        // The application root, shown inside the engine's view.
        std::function<QWidget *(ProviderContainer &container, QWidget *parent)> root;

        static Steps defaults();
    };

    struct Options
    {
        QString sentryDsn;               // the build setting when empty
        Steps steps = Steps::defaults();
        ParlivoLoggerPtr logger;         // a new logger when null
        // How long a start-up failure waits for its crash report before the error screen shows.
        std::chrono::milliseconds crashReportWait{3000};
    };

    // The library's entry: decides on crash reporting, then runs the application into `view`.
    static QCoro::Task<void> main(QWidget *view, Options options);

    // The container the last start-up created. It lives until the application object goes (or
    // releaseContainer()), so it is disposed of while the providers it refers to still exist.
    static ProviderContainer *container();
    static void releaseContainer();

    // What start-up binds besides the services it creates: the services one feature declares and
    // another provides (featureBindings), and the web links, which look their addresses up in the
    // backend's app_urls.
    static std::vector<ProviderOverride> bindings();

    static constexpr double tracesSampleRate = 0.2;
};
