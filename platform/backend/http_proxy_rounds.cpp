#include "platform/backend/http_proxy_rounds.h"

#include "platform/backend/http_proxy_choice.h"
#include "platform/backend/http_proxy_gate.h"

#include <QObject>
#include <QPointer>

#include <utility>

PHttpProxyRounds::PHttpProxyRounds(QObject *request, std::function<void(bool refused)> onWord)
    : m_request(request)
    , m_onWord(std::move(onWord))
{
}

PHttpProxyRounds::~PHttpProxyRounds()
{
    leave();
}

void PHttpProxyRounds::startRequest()
{
    m_rounds.clear();
}

void PHttpProxyRounds::route(const QByteArray &proxy, bool https)
{
    // One that speaks HTTP may ask for credentials, and is known to the gate by its address and
    // those credentials.
    const bool httpProxy = PHttpProxyChoice::speaksHttp(proxy);
    const QByteArray key = httpProxy ? PHttpProxyGate::keyOf(proxy) : QByteArray();
    if (key != m_key) {
        leave();
        m_key = key;
    }
    m_tunnel = httpProxy && https;
}

void PHttpProxyRounds::startTransfer()
{
    m_askedLast = false;
    m_connectStatus = 0;
    m_inConnectBody = false;
}

bool PHttpProxyRounds::refusedBefore() const
{
    return !m_key.isEmpty() && PHttpProxyGate::process().isRefused(m_key);
}

bool PHttpProxyRounds::spent() const
{
    return !m_key.isEmpty() && m_rounds.value(m_key) >= PHttpProxyGate::kMaxRequests;
}

void PHttpProxyRounds::connectHeadBegins(const QByteArray &statusLine)
{
    // Only its status counts here: its fields are libcurl's to read, and frame nothing that is read
    // as an answer of ours (a "Proxy-Agent : x" does no harm).
    m_inConnectBody = false;
    const QList<QByteArray> parts = statusLine.simplified().split(' ');
    m_connectStatus = parts.size() > 1 ? parts.at(1).left(3).toInt() : 0;
}

PHttpProxyRounds::Step PHttpProxyRounds::connectHeadEnded(std::chrono::steady_clock::time_point now)
{
    if (m_connectStatus == 407) {
        // libcurl reads its body (to go on over the connection) before it answers.
        m_inConnectBody = true;
        m_connectBodySince = now;
        return count();
    }
    if (m_connectStatus >= 200)
        passed(); // a tunnel, or a refusal of another kind: no credentials asked for
    return Step::goOn;
}

PHttpProxyRounds::Step PHttpProxyRounds::asked()
{
    const Step step = count();
    if (step == Step::goOn)
        m_askedLast = true;
    return step;
}

PHttpProxyRounds::Step PHttpProxyRounds::count()
{
    const int rounds = ++m_rounds[m_key];
    const QPointer<QObject> request(m_request);
    const auto onWord = m_onWord;
    const auto resume = [request, onWord](bool refused) {
        if (request)
            onWord(refused);
    };
    switch (PHttpProxyGate::process().asked(m_key, this, rounds, m_request, resume)) {
    case PHttpProxyGate::Verdict::goOn:
        return Step::goOn;
    case PHttpProxyGate::Verdict::wait:
        m_waiting = true;
        return Step::wait;
    case PHttpProxyGate::Verdict::refused:
        break;
    }
    return Step::refused;
}

void PHttpProxyRounds::passed()
{
    // One more request the proxy saw, once it had asked for this request: a proxy that asks, then
    // sends the request round (a 307 back to where it was, or a step further each time) spends the
    // rounds as one that only asks.
    if (const auto rounds = m_rounds.find(m_key); rounds != m_rounds.end())
        ++*rounds;
    PHttpProxyGate::process().passed(m_key, this);
}

void PHttpProxyRounds::stopWaiting()
{
    m_waiting = false;
    m_word.reset();
}

void PHttpProxyRounds::refuse()
{
    if (!m_key.isEmpty())
        PHttpProxyGate::process().refuse(m_key);
}

void PHttpProxyRounds::leave()
{
    if (!m_key.isEmpty())
        PHttpProxyGate::process().leave(m_key, this);
}
