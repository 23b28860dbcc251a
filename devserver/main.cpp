/*
 * Entry point of the development server: reads the options, starts the server, and runs the Qt
 * event loop until a termination signal shuts the server down and quits.
 */
#include "dev_server.h"
#include "dev_server_options.h"
#include "heap_release.h"
#include "unix_signal_watcher.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // Before any thread starts.
    PHeapRelease::configure();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parlivo-devserver"));

    PDevServerOptions options;
    int exitCode = 0;
    // When parsing asks to stop, the process exits with the code parse chose.
    if (!options.parse(application, &exitCode))
        return exitCode;

    PUnixSignalWatcher signalWatcher;
    PDevServer server(options);
    QObject::connect(&signalWatcher, &PUnixSignalWatcher::terminationRequested, &application, [&server](int) {
        server.shutdown();
        QCoreApplication::quit();
    });
    // A failed start still shuts down whatever had started, then exits with 1.
    if (!server.start()) {
        server.shutdown();
        return 1;
    }
    return application.exec();
}
