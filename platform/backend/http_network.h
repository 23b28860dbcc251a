#pragma once

#include "platform/backend/http_desktop_proxies.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkProxy;
class QNetworkProxyQuery;
class QSocketNotifier;
struct curl_slist;

// The connections of HTTP clients: one libcurl multi handle, driven from Qt's event loop (a
// QSocketNotifier for each socket libcurl watches, a single-shot QTimer for its time-out). It keeps
// connections per origin (scheme, host, port) between requests, at most kMaxConnectionsPerOrigin at
// a time, and carries several requests over one HTTP/2 connection where a TLS server offers HTTP/2;
// it resolves names off the UI thread and races a name's addresses (IPv6 and IPv4, the second family
// 200 ms after the first). Trust is the system's CA store with peer and host name verified, unless
// Settings name certificates of their own. Proxies: as PHttpProxyChoice decides (the environment's,
// else the desktop's, the hosts no_proxy names and loopback hosts direct); libcurl is told the one
// chosen and reads no proxy settings of its own. The desktop is asked off this thread
// (PHttpDesktopProxies): a request to an origin it has not answered for yet waits for it, bounded. A proxy that asks for credentials is answered in
// the strongest scheme it offers (NTLM, Digest, Basic) with its own user and password (the
// desktop's, or those in the environment's proxy URL).
//
// It runs on a libcurl of at least kMinLibcurlVersion (checkLibcurl), and a transfer starts only
// when libcurl took every option a safety rule rests on (checkOption).
//
// The requests themselves (PHttpExchange) hand it prepared easy handles; it tells each one once when
// its transfer ended. Lives on one thread, with the clients that send over it.
class PHttpNetwork : public QObject
{
    Q_OBJECT

public:
    // Room beyond what one screen starts at once (the dashboard: six reads), so a quick answer never
    // waits behind slow ones.
    static constexpr int kMaxConnectionsPerOrigin = 16;
    // A connection idle longer than this is not used again (servers close theirs after a minute or so).
    static constexpr std::chrono::milliseconds kIdleTimeout{60000};
    // The longest one call into libcurl may hold the thread while an answer does not end: libcurl
    // reads a proxy's answer to CONNECT byte by byte until it ends, inside one call.
    static constexpr std::chrono::milliseconds kMaxBusy{50};
    // The oldest libcurl whose features the safety rules rest on: the pre-request callback
    // (CURLOPT_PREREQFUNCTION, 7.80) that keeps a request from going out twice, and the list of
    // protocols allowed (CURLOPT_PROTOCOLS_STR, 7.85).
    static constexpr unsigned kMinLibcurlVersion = 0x075500;

    struct Settings
    {
        // PEM certificates trusted instead of the system's CA store (a test's own server).
        QByteArray caCertificates;
        // Names answered without asking DNS, each "host:port:address[,address…]" (addresses in the
        // order they are tried; an IPv6 one in brackets).
        QStringList resolve;
        // The desktop's proxies for a request, the first one used, as
        // QNetworkProxyFactory::systemProxyForQuery gives them (a test's own desktop, which may take
        // its time or never answer), asked as the system's are (PHttpDesktopProxies) but for this
        // network alone, and waited for at most desktopMaxWait. When empty, the system's, shared by
        // the whole process and waited for at most PHttpDesktopProxies::kMaxWait.
        std::function<QList<QNetworkProxy>(const QNetworkProxyQuery &)> desktopProxies;
        std::chrono::milliseconds desktopMaxWait = PHttpDesktopProxies::kMaxWait;
        // Tests: stands in for libcurl's answer (a CURLcode) to an option a safety rule rests on,
        // given the option's name and libcurl's own answer.
        std::function<int(const char *option, int result)> optionResult;
        // Tests: the steady clock that measures how long a call into libcurl holds the thread.
        std::function<std::chrono::steady_clock::time_point()> clock;
    };

    // A transfer the network runs. Told once, when it ended by itself; a transfer stopped with
    // stop() hears nothing.
    class Transfer
    {
    public:
        // result: the transfer's CURLcode; kNetworkGone when the network went first.
        virtual void onTransferDone(int result) = 0;

    protected:
        ~Transfer() = default;
    };
    static constexpr int kNetworkGone = -1;

    // Both fail with PUnsupportedError when the process runs with a libcurl older than
    // kMinLibcurlVersion (checkLibcurl).
    explicit PHttpNetwork(QObject *parent = nullptr);
    explicit PHttpNetwork(Settings settings, QObject *parent = nullptr);
    ~PHttpNetwork() override;

    // Whether the libcurl this process runs with (which may differ from the headers it was built
    // with) has what the safety rules rest on: fails with PUnsupportedError, logged, when not.
    static void checkLibcurl();
    // What keeps a libcurl of this version (its number, 0xXXYYZZ, and its text) from carrying the
    // safety rules; empty when nothing does.
    static QString libcurlShortcoming(unsigned versionNumber, const QString &versionText);

    // The proxy for a request to `url` (PHttpProxyChoice::forUrl with this network's settings), in
    // libcurl's form, empty for a direct connection; none while the desktop is still to answer for
    // its origin (then wait with desktopProxies()->ask).
    std::optional<QByteArray> proxyFor(const QUrl &url) const;
    // Where the desktop's proxies come from: the system's, or the settings' own.
    const std::shared_ptr<PHttpDesktopProxies> &desktopProxies() const { return m_desktop; }
    // What every transfer of this network has (trust, names, connection reuse, socket bookkeeping),
    // set on a new easy handle (a CURL *), and its proxy (proxyFor; empty: direct). The failure when
    // libcurl refused one of these options that a safety rule rests on (see checkOption), none
    // otherwise.
    [[nodiscard]] std::exception_ptr prepare(void *easy, const QByteArray &proxy);
    // When an option is set: before the request is sent, or once an answer's head is in (the
    // request went out).
    enum class OptionTime { beforeSending, onTheAnswer };
    // libcurl's answer (a CURLcode) to setting an option a safety rule rests on: none when it took
    // the option; otherwise the failure (PUnsupportedError naming the option and what became of the
    // request, logged): before sending, the transfer must not start; on the answer, it is not taken.
    [[nodiscard]] std::exception_ptr checkOption(int result, const char *option,
                                                 OptionTime time = OptionTime::beforeSending) const;
    // Runs the prepared easy handle; false (and nothing runs) when the network is going.
    bool start(void *easy, Transfer *transfer);
    // Ends a running transfer at once; a connection whose answer was not read to its end is closed.
    void stop(void *easy);
    // Open sockets: connections in use, kept, and attempts still connecting.
    int connectionCount() const;
    // The time on the clock that measures how long a call into libcurl holds the thread.
    std::chrono::steady_clock::time_point now() const;
    // How long the call into libcurl under way has held the thread since `since`, or since it
    // began when that was later; zero outside a call.
    std::chrono::nanoseconds busySince(std::chrono::steady_clock::time_point since) const;

    // For those who watch the traffic (tests): the client sent a request, or gave one up before its
    // answer ended (a time-out, a cancellation, an answer over its limits).
    void noteSent(const QUrl &url) { Q_EMIT requestSent(url); }
    void noteAbandoned(const QUrl &url) { Q_EMIT requestAbandoned(url); }

Q_SIGNALS:
    void requestSent(const QUrl &url);
    void requestAbandoned(const QUrl &url);

private:
    struct Glue;
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    // What a descriptor is open on: a number may be taken again once libcurl closed it.
    struct SocketIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
    };

    void act(qintptr socket, int flags);
    void processDone();

    Settings m_settings;
    std::shared_ptr<PHttpDesktopProxies> m_desktop;
    void *m_multi = nullptr;
    std::optional<std::chrono::steady_clock::time_point> m_busySince;
    void *m_share = nullptr;
    QTimer m_timer;
    curl_slist *m_resolve = nullptr;
    QHash<void *, Transfer *> m_transfers;
    QHash<qintptr, Watch> m_watches; // by socket
    QHash<qintptr, SocketIdentity> m_sockets; // opened for libcurl, by descriptor; some may be closed since
    bool m_going = false;
};
