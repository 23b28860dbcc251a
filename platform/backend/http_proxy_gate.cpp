#include "platform/backend/http_proxy_gate.h"

#include <QCryptographicHash>
#include <QMetaObject>
#include <QObject>

PHttpProxyGate &PHttpProxyGate::process()
{
    static PHttpProxyGate gate;
    return gate;
}

void PHttpProxyGate::ownerAsksAgain()
{
    process().forgetRefusals();
}

QByteArray PHttpProxyGate::keyOf(const QByteArray &proxy)
{
    return QCryptographicHash::hash(proxy, QCryptographicHash::Sha256);
}

bool PHttpProxyGate::isRefused(const QByteArray &key) const
{
    const QMutexLocker lock(&m_mutex);
    const auto proxy = m_proxies.constFind(key);
    return proxy != m_proxies.cend() && proxy->refused;
}

PHttpProxyGate::Verdict PHttpProxyGate::asked(const QByteArray &key, const void *request, int rounds, QObject *context,
                                              Resume resume)
{
    const QMutexLocker lock(&m_mutex);
    Proxy &proxy = m_proxies[key];
    if (proxy.refused)
        return Verdict::refused;
    if (rounds >= kMaxRequests) {
        // It asks again after every answer (a nonce always stale, a new NTLM challenge each time):
        // a working scheme takes a few rounds.
        markRefused(proxy);
        return Verdict::refused;
    }
    if (proxy.trusted || !proxy.trying || proxy.trying == request) {
        if (!proxy.trusted)
            proxy.trying = request;
        return Verdict::goOn;
    }
    proxy.waiting.append({request, context, std::move(resume)});
    return Verdict::wait;
}

void PHttpProxyGate::passed(const QByteArray &key, const void *request)
{
    const QMutexLocker lock(&m_mutex);
    Proxy &proxy = m_proxies[key];
    proxy.trusted = true;
    if (proxy.trying == request)
        proxy.trying = nullptr;
    release(proxy, false);
}

void PHttpProxyGate::refuse(const QByteArray &key)
{
    const QMutexLocker lock(&m_mutex);
    markRefused(m_proxies[key]);
}

void PHttpProxyGate::leave(const QByteArray &key, const void *request)
{
    const QMutexLocker lock(&m_mutex);
    const auto found = m_proxies.find(key);
    if (found == m_proxies.end())
        return;
    Proxy &proxy = *found;
    proxy.waiting.removeIf([request](const Waiting &waiting) { return waiting.request == request; });
    if (proxy.trying == request) {
        // It ended some other way (a time-out, a cancellation, a failed connection): the others try.
        proxy.trying = nullptr;
        release(proxy, false);
    }
}

void PHttpProxyGate::forgetRefusals()
{
    const QMutexLocker lock(&m_mutex);
    for (Proxy &proxy : m_proxies)
        proxy.refused = false;
}

void PHttpProxyGate::markRefused(Proxy &proxy)
{
    proxy.refused = true;
    proxy.trusted = false;
    proxy.trying = nullptr;
    release(proxy, true);
}

void PHttpProxyGate::release(Proxy &proxy, bool refused)
{
    // Queued: a request is told on its own thread, never from inside another one's libcurl callback.
    // A context deleted meanwhile takes its queued call with it (and left the gate before that).
    for (Waiting &waiting : proxy.waiting) {
        QMetaObject::invokeMethod(
            waiting.context, [resume = std::move(waiting.resume), refused] { resume(refused); }, Qt::QueuedConnection);
    }
    proxy.waiting.clear();
}
