// The hand-over message a later start sends to the running instance: any bytes over the local
// socket give only links within the length limit, one a line, and the instance keeps listening.

#include "app/features/app/domain/app_link_routes.h"
#include "fuzz_support.h"
#include "host/link_handover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QUrl>

#include <unistd.h>

namespace {

PLinkHandover *handover = nullptr;
QString serverName;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    serverName = QStringLiteral("parlivo-fuzz-links-%1").arg(::getpid());
    handover = new PLinkHandover(serverName);
    if (!handover->listen(200))
        PFuzz::fail("the fuzz instance cannot listen");
    QObject::connect(handover, &PLinkHandover::linkReceived, [](const QString &link) {
        if (link.isEmpty() || link.size() > PLinkHandover::maxLinkLength || link.contains(QLatin1Char('\n')))
            PFuzz::fail("a hand-over link that is empty, over the limit or spans lines", link.toUtf8());
        if (!routeFromIncomingLink(QUrl(link)).startsWith(QLatin1Char('/')))
            PFuzz::fail("a handed-over link gives a route that does not start with /", link.toUtf8());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(1000))
        PFuzz::fail("the running instance stopped answering");
    socket.write(PFuzz::bytes(data, size));
    socket.flush();
    // The instance reads what arrived and either ends the connection itself (an empty line, too
    // many bytes) or sees this side close it.
    QElapsedTimer timer;
    timer.start();
    while (socket.bytesToWrite() > 0 && timer.elapsed() < 1000) {
        socket.waitForBytesWritten(10);
        QCoreApplication::processEvents();
    }
    socket.disconnectFromServer();
    while (socket.state() != QLocalSocket::UnconnectedState && timer.elapsed() < 2000) {
        socket.waitForDisconnected(10);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
