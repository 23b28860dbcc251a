/*
 * Creates the chain's shared state, and releases each next operation through the application's
 * event loop.
 */
#include "platform/async/serial_chain.h"

#include <QCoreApplication>

PSerialChain::PSerialChain()
    : m_state(std::make_shared<State>())
{
}

void PSerialChain::releaseNext(PPromise<void> finished)
{
    QCoreApplication *application = QCoreApplication::instance();
    // Without an application instance no event loop could run a queued call, so the next operation
    // is released at once.
    if (!application) {
        finished.complete();
        return;
    }
    QMetaObject::invokeMethod(application, [finished]() mutable { finished.complete(); }, Qt::QueuedConnection);
}
