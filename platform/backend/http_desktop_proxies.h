#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkProxy;
class QNetworkProxyQuery;
class QObject;

// The desktop's proxy for each origin (scheme, host, port), asked off the thread that needs it and
// kept. Asking the desktop can take from a fraction of a millisecond to forever: Debian's Qt asks
// libproxy, which fetches and runs a PAC script, and a PAC server that takes the connection and
// never answers held the asking thread (the GUI thread, before) for good. Qt's libproxy backend asks
// one question at a time for the whole process, so one lookup that never ends holds every later one.
//
// - A lookup runs on a thread of its own, one per origin at a time: requests to an origin whose
//   lookup is under way wait for that one (ask), none starts a second.
// - The answer is kept kMaxAge and serves every request to that origin at once; an older one still
//   does while the desktop is asked again behind it, so only the first request to an origin waits.
// - A request waits for the first answer at most the wait given (kMaxWait), counted from the start
//   of the lookup; past it, it goes direct, and so does every request to that origin until the
//   lookup ends (logged once). Its own deadline runs meanwhile as ever.
// - At most kMaxLookups lookups run at once, each holding a thread; the others wait their turn. A
//   thread inside a lookup that never ends cannot be ended, so these few are all it ever holds.
//
// Thread-safe: networks may live on other threads. A request is told on its own thread.
class PHttpDesktopProxies
{
public:
    // The desktop's proxies for a request, the first one used, as
    // QNetworkProxyFactory::systemProxyForQuery gives them.
    using Lookup = std::function<QList<QNetworkProxy>(const QNetworkProxyQuery &)>;

    static constexpr std::chrono::milliseconds kMaxAge{60000};
    static constexpr std::chrono::milliseconds kMaxWait{3000};
    static constexpr int kMaxLookups = 2;

    // The system's settings (QNetworkProxyFactory::systemProxyForQuery), one for the process.
    static std::shared_ptr<PHttpDesktopProxies> system();

    // lookup: asked on the threads of this object, never on the caller's. maxAge, maxWait: as
    // kMaxAge and kMaxWait (tests shorten them).
    explicit PHttpDesktopProxies(Lookup lookup, std::chrono::milliseconds maxWait = kMaxWait,
                                 std::chrono::milliseconds maxAge = kMaxAge);
    ~PHttpDesktopProxies();
    PHttpDesktopProxies(const PHttpDesktopProxies &) = delete;
    PHttpDesktopProxies &operator=(const PHttpDesktopProxies &) = delete;

    // The desktop's proxy for `url`'s origin in libcurl's form (empty: direct), when it is known
    // now: the last answer (past kMaxAge it is asked again behind it), or direct while a lookup
    // outruns the wait. None when the desktop is still to answer: then ask().
    std::optional<QByteArray> known(const QUrl &url);
    // Waits for the answer for `url`'s origin: starts the lookup, or joins the one under way.
    // `then` runs once on `request`'s thread when the answer came or the wait ran out (known()
    // then answers), unless `request` left first or is gone.
    void ask(const QUrl &url, QObject *request, std::function<void()> then);
    // `request` waits no more.
    void leave(QObject *request);

    // Whether a lookup is asking the desktop now. A process that ends meanwhile cannot wait for it:
    // Qt's libproxy backend waits for its thread as the process's statics go, and a lookup that never
    // ends would keep the process for good after its window closed (runParlivoHost).
    bool lookupsUnderWay() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
