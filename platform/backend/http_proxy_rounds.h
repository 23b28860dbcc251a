#pragma once

#include <QByteArray>
#include <QHash>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

// What one request of ours (a PHttpExchange) has to do with a proxy that may ask for credentials
// (one that speaks HTTP): which proxy is on its way and how (a tunnel for https, a proxied request
// for plain http), the requests that proxy saw for it, across redirects, its answer to CONNECT while
// libcurl reads it, and the request's place at PHttpProxyGate while another request tries the
// credentials. The exchange reads the heads and decides; this keeps the count and speaks to the gate.
//
// Lives on the exchange's thread; the gate's word to a request that waited comes there too.
class PHttpProxyRounds
{
public:
    // What becomes of the transfer once the proxy asked for credentials.
    enum class Step {
        goOn,    // libcurl answers it
        wait,    // another request is trying the credentials: stop, and go again on the gate's word
        refused, // the proxy refused the request
    };

    // request: the exchange, on whose thread the gate's word comes (`onWord`, unless it is gone).
    PHttpProxyRounds(QObject *request, std::function<void(bool refused)> onWord);
    ~PHttpProxyRounds();
    PHttpProxyRounds(const PHttpProxyRounds &) = delete;
    PHttpProxyRounds &operator=(const PHttpProxyRounds &) = delete;

    // A new request: no rounds counted yet.
    void startRequest();
    // The proxy on the next transfer's way, in libcurl's form (empty: none), for a URL of this
    // scheme. Another proxy than before: the request leaves the gate of the last one.
    void route(const QByteArray &proxy, bool https);
    // A new transfer starts: nothing of the proxy's answers to it yet.
    void startTransfer();

    // An HTTP proxy is on the way (then it may ask for credentials).
    bool asksForCredentials() const { return !m_key.isEmpty(); }
    // The request goes through the proxy's tunnel (https): libcurl reads its answers to CONNECT.
    bool tunnels() const { return m_tunnel; }
    // A head on the request's own connection comes from the proxy (a proxied request), not from the
    // origin (through a tunnel, or without a proxy).
    bool answersForTheOrigin() const { return !m_key.isEmpty() && !m_tunnel; }
    // The gate remembers that this proxy refused these credentials.
    bool refusedBefore() const;
    // The proxy saw the most requests one request of ours may cost it (PHttpProxyGate::kMaxRequests),
    // whatever the redirects: the request goes to it no more.
    bool spent() const;

    // The proxy's answer to CONNECT: the status line of its head, and its end (at `now`). At the
    // end of a 407 its body follows, which libcurl reads before it answers.
    void connectHeadBegins(const QByteArray &statusLine);
    Step connectHeadEnded(std::chrono::steady_clock::time_point now);
    // libcurl is reading the body of the proxy's 407 to CONNECT, which began at connectBodySince().
    bool inConnectBody() const { return m_inConnectBody; }
    std::chrono::steady_clock::time_point connectBodySince() const { return m_connectBodySince; }
    void connectBodyEnded() { m_inConnectBody = false; }

    // The proxy asked for credentials (a 407 head ended on a proxied request).
    Step asked();
    // The proxy let the request through (it asked for nothing more, or nothing at all).
    void passed();
    // The last head was the proxy asking for credentials on the request itself; taken once by the
    // next send, which the proxy refused and so does not count.
    bool askedLast() const { return m_askedLast; }
    bool takeAskedLast() { return std::exchange(m_askedLast, false); }

    // Stopped while another request tries the credentials: waiting for the gate's word.
    bool waiting() const { return m_waiting; }
    // The gate's word came while the transfer was still ending: kept for when it has.
    void keepWord(bool refused) { m_word = refused; }
    std::optional<bool> takeWord() { return std::exchange(m_word, std::nullopt); }
    void stopWaiting();

    // The proxy refused the request: remembered for every request through it with these credentials.
    void refuse();
    // The request ended, or goes on without this proxy: it waits no more, and if it was trying the
    // credentials, those waiting go again.
    void leave();

private:
    // One more round: the gate's verdict.
    Step count();

    QObject *m_request;
    std::function<void(bool refused)> m_onWord;
    // The proxy with its credentials as the gate knows it (PHttpProxyGate::keyOf), empty for none.
    QByteArray m_key;
    bool m_tunnel = false;
    // Requests each proxy answered for this request of ours since it first asked: its 407s, and the
    // answers that let it through. Counted across redirects, wherever they lead (a loop that adds to
    // the address each time included).
    QHash<QByteArray, int> m_rounds;
    int m_connectStatus = 0;       // the status of the proxy's last answer to CONNECT
    bool m_inConnectBody = false;  // ... a 407, whose body libcurl is reading
    std::chrono::steady_clock::time_point m_connectBodySince;
    bool m_askedLast = false;
    bool m_waiting = false;
    std::optional<bool> m_word;
};
