/*
 * Forwards SIGINT and SIGTERM into the Qt event loop. The handler writes the signal number as one
 * byte into one end of a socket pair, and a read notifier on the other end reads that byte and
 * emits terminationRequested. SIGPIPE is ignored for the whole process.
 */
#include "unix_signal_watcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    // Only write is called here, because it may be used inside a signal handler; a failed write is
    // dropped and no signal is emitted.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}

PUnixSignalWatcher::PUnixSignalWatcher(QObject* parent)
    : QObject(parent)
{
    // If the pair cannot be made, no handlers are installed, so SIGINT and SIGTERM keep their
    // default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            Q_EMIT terminationRequested(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}
