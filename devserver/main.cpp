#include "dev_server.h"
#include "dev_server_options.h"
#include "unix_signal_watcher.h"

#include <QCoreApplication>

#include <malloc.h>

int main(int argc, char* argv[])
{
    // Blocks of 128 KiB and more (request bodies, answers) always come from and go back to the system. Left to
    // itself, glibc raises this threshold to the size of the first such block freed and keeps later ones in its
    // heap, which the system rarely gets back: a burst of large bodies would leave the server hundreds of MB larger.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
