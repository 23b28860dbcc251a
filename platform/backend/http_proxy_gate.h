#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>

#include <functional>

class QObject;

// What the whole process knows of the proxies that ask for credentials, so that nothing automatic
// sends the owner's credentials to a proxy that refused them: each refused credential is a failed
// sign-in that an office proxy checks against the owner's domain account, which a few of them lock.
// A proxy is known by its address and the credentials sent to it (as a digest: the password is not
// kept here), whichever client and network sent the request.
//
// - Refused: once a proxy refused a request (it still asked for credentials when libcurl had
//   answered what it could, or asked kMaxRequests times for one request), every
//   request through it with those credentials fails at once as refused and sends nothing, until the
//   owner asks again (ownerAsksAgain, as each action of the owner's that sends a request starts;
//   never for anything automatic). New credentials or another proxy are another proxy here, and go
//   through.
// - Trying: until a proxy has let a request through, one request at a time tries the credentials
//   with it; another one that the proxy asks for them waits (its transfer ends) and goes again once
//   the first got through, or fails as refused with it. So a proxy that never accepts sees one
//   request's rounds and one request of each of the others, not every request's rounds.
//
// Thread-safe: networks may live on other threads. Those waiting are told on their own thread (a
// queued call on their context object).
class PHttpProxyGate
{
public:
    // What becomes of a request the proxy asked for credentials.
    enum class Verdict {
        goOn,    // answer it
        wait,    // another request is trying the credentials: stop, and go again when told
        refused, // the proxy refused them: fail as refused
    };
    // Told once to a request that waits: whether the proxy refused (else: go again).
    using Resume = std::function<void(bool refused)>;

    // The most requests a proxy that asks for credentials sees for one request of ours, the first
    // one, without them, included, and across its redirects: a working scheme takes two (Digest,
    // Basic), three (NTLM, or Digest with a nonce gone stale once) for each address.
    static constexpr int kMaxRequests = 6;

    PHttpProxyGate() = default;
    PHttpProxyGate(const PHttpProxyGate &) = delete;
    PHttpProxyGate &operator=(const PHttpProxyGate &) = delete;

    // The one of the process, which every network asks.
    static PHttpProxyGate &process();
    // The owner asked again: the process forgets every refusal, and the next request through each
    // proxy tries its credentials once more (bounded as ever).
    static void ownerAsksAgain();

    // A proxy with its credentials ("http://user:password@host:port"), as this gate knows it.
    static QByteArray keyOf(const QByteArray &proxy);

    bool isRefused(const QByteArray &key) const;
    // The proxy asked `request` for credentials for the `rounds`th time: go on, wait (then
    // `resume` runs on `context`'s thread, unless the request left first) or fail as refused; the
    // rounds passing the most a request may take refuse the proxy.
    Verdict asked(const QByteArray &key, const void *request, int rounds, QObject *context, Resume resume);
    // The proxy let `request` through (it asked for nothing more, or for nothing at all).
    void passed(const QByteArray &key, const void *request);
    // The proxy refused a request: remembered, and whoever waits on it fails.
    void refuse(const QByteArray &key);
    // `request` ended, or goes on elsewhere: it waits no more, and if it was trying the credentials,
    // those waiting go again.
    void leave(const QByteArray &key, const void *request);
    void forgetRefusals();

private:
    struct Waiting
    {
        const void *request = nullptr;
        QObject *context = nullptr;
        Resume resume;
    };
    struct Proxy
    {
        bool refused = false;
        bool trusted = false; // it let a request through since it last refused
        const void *trying = nullptr;
        QList<Waiting> waiting;
    };

    // Under the lock: the proxy refused; whoever waits on it fails.
    static void markRefused(Proxy &proxy);
    // Under the lock: hands those waiting their news.
    static void release(Proxy &proxy, bool refused);

    mutable QMutex m_mutex;
    QHash<QByteArray, Proxy> m_proxies;
};
