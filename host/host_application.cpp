#include "host/host_application.h"

#include "host/app_delegate.h"
#include "host/engine.h"
#include "host/link_handover.h"
#include "host/main_window.h"
#include "platform/backend/http_desktop_proxies.h"
#include "platform/errors/error_hooks.h"
#include "platform/plugins/plugins.h"

#include <cstdio>
#include <cstdlib>

PHostApplication::PHostApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Parlivo"));
    setOrganizationName(QStringLiteral("Parlivo"));
    setApplicationVersion(QStringLiteral(PARLIVO_VERSION "+" PARLIVO_BUILD_NUMBER));
    setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

bool PHostApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        PErrorHooks::reportUiError(std::current_exception());
        return false;
    }
}

namespace {

int runHost(int argc, char **argv)
{
    PHostApplication app(argc, argv);

    PLinkHandover handover;
    const QStringList links = PLinkHandover::linksFromArguments(app.arguments().mid(1));
    if (handover.start(links) == PLinkHandover::Start::Forwarded)
        return 0;

    PPluginRegistry &registry = PPluginRegistry::instance();
    MainWindow window;
    window.setUp(std::make_unique<PEngine>(), registry);

    AppDelegate delegate(registry.get<PDeepLinkPlugin>().get());
    for (const QString &link : links)
        delegate.openLink(link);
    QObject::connect(&handover, &PLinkHandover::linkReceived, &window,
                     [&delegate](const QString &link) { delegate.openLink(link); });
    QObject::connect(&handover, &PLinkHandover::activationRequested, &window, [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    });

    window.show();
    return app.exec();
}

} // namespace

int runParlivoHost(int argc, char **argv)
{
    const int code = runHost(argc, argv);
    // Everything of ours has gone. A lookup of the desktop's proxy that never ended (a PAC server
    // that takes the connection and never answers) would hold the process for good as its statics
    // go (Qt's libproxy backend waits for its thread): end without them.
    if (PHttpDesktopProxies::system()->lookupsUnderWay()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
