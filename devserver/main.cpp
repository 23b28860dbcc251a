#include "dev_server.h"
#include "dev_server_options.h"
#include "unix_signal_watcher.h"

#include <QCoreApplication>

#include <malloc.h>

int main(int argc, char* argv[])
{
    // Memory is given back to the system at one moment only: a second after connections close, when PHttpServer
    // calls malloc_trim, which returns the free pages of the main heap, its top included (the heaps glibc makes for
    // other threads keep their tops). So every thread allocates from the main heap (set before any thread starts),
    // and no block is mapped or the heap trimmed at each request: blocks below 32 MiB (request bodies of up to
    // 10 MiB, answers of a page of 1 000 rows) come from the heap, and a free leaves up to 64 MiB at its top.
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parlivo-devserver"));

    PDevServerOptions options;
    int exitCode = 0;
    if (!options.parse(application, &exitCode))
        return exitCode;

    PUnixSignalWatcher signalWatcher;
    PDevServer server(options);
    QObject::connect(&signalWatcher, &PUnixSignalWatcher::terminationRequested, &application, [&server](int) {
        server.shutdown();
        QCoreApplication::quit();
    });
    if (!server.start()) {
        server.shutdown();
        return 1;
    }
    return application.exec();
}
