#include "platform/backend/http_network.h"

#include "platform/backend/http_desktop_proxies.h"
#include "platform/backend/http_proxy_choice.h"
#include "platform/errors/exceptions.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>

#include <curl/curl.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

// The headers too: the options the safety rules rest on must be there to be set.
static_assert(LIBCURL_VERSION_NUM >= PHttpNetwork::kMinLibcurlVersion,
              "libcurl 7.85 or later: CURLOPT_PREREQFUNCTION and CURLOPT_PROTOCOLS_STR");

Q_LOGGING_CATEGORY(lcHttpNetwork, "parlivo.backend.http")

namespace {

CURLM *multiOf(void *handle)
{
    return static_cast<CURLM *>(handle);
}

void initializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The schemes a proxy's request for credentials is answered in, with the user and password given:
// the strongest it offers. Basic (the password in the clear) only when the proxy offers nothing
// else, and never before it asks. Not Negotiate: it takes no password (only a Kerberos ticket of the
// session), and libcurl, having picked it, does not fall back to the NTLM that an office proxy
// offers beside it; not NTLM_WB, which would run a helper program, nor the non-standard Digest of
// old Internet Explorers.
constexpr long kProxyAuthSchemes = long(CURLAUTH_NTLM | CURLAUTH_DIGEST | CURLAUTH_BASIC);

} // namespace

// libcurl's callbacks. None of them runs a transfer's code or calls into libcurl, so nothing of
// ours is re-entered from inside libcurl.
struct PHttpNetwork::Glue
{
    static int onSocket(CURL *, curl_socket_t socket, int what, void *network, void *)
    {
        auto *self = static_cast<PHttpNetwork *>(network);
        const qintptr descriptor = qintptr(socket);
        if (what == CURL_POLL_REMOVE) {
            if (const auto watch = self->m_watches.find(descriptor); watch != self->m_watches.end()) {
                dropWatch(*watch);
                self->m_watches.erase(watch);
            }
            return 0;
        }
        auto watch = self->m_watches.find(descriptor);
        if (watch == self->m_watches.end()) {
            Watch added;
            added.read = new QSocketNotifier(descriptor, QSocketNotifier::Read, self);
            added.write = new QSocketNotifier(descriptor, QSocketNotifier::Write, self);
            QObject::connect(added.read, &QSocketNotifier::activated, self,
                             [self, descriptor] { self->act(descriptor, CURL_CSELECT_IN); });
            QObject::connect(added.write, &QSocketNotifier::activated, self,
                             [self, descriptor] { self->act(descriptor, CURL_CSELECT_OUT); });
            watch = self->m_watches.insert(descriptor, added);
        }
        watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
        return 0;
    }

    // Deleted later: this may run from inside a notifier's own signal.
    static void dropWatch(const Watch &watch)
    {
        for (QSocketNotifier *notifier : {watch.read, watch.write}) {
            notifier->setEnabled(false);
            notifier->disconnect();
            notifier->deleteLater();
        }
    }

    static int onTimer(CURLM *, long milliseconds, void *network)
    {
        auto *self = static_cast<PHttpNetwork *>(network);
        if (milliseconds < 0)
            self->m_timer.stop();
        else
            self->m_timer.start(std::chrono::milliseconds(milliseconds));
        return 0;
    }

    // Every socket libcurl opens comes here, but only those of connections that were made reach
    // onCloseSocket: an attempt that never connected (the losing address of a race, a connect that
    // failed or ran out of time) is closed by libcurl itself. So each socket is known by what it is
    // (device and inode), and counted only while its descriptor still is that socket.
    static curl_socket_t onOpenSocket(void *network, curlsocktype, curl_sockaddr *address)
    {
        auto *self = static_cast<PHttpNetwork *>(network);
        const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket == CURL_SOCKET_BAD)
            return socket;
        // Keyed by descriptor: a number the system hands out again replaces what was known of it, so
        // the entries of sockets closed unseen are as few as the descriptors there have been.
        if (const std::optional<SocketIdentity> identity = identityOf(socket))
            self->m_sockets.insert(qintptr(socket), *identity);
        return socket;
    }

    static int onCloseSocket(void *network, curl_socket_t socket)
    {
        static_cast<PHttpNetwork *>(network)->m_sockets.remove(qintptr(socket));
        return ::close(socket);
    }

    static std::optional<SocketIdentity> identityOf(qintptr descriptor)
    {
        struct stat status{};
        if (::fstat(int(descriptor), &status) != 0 || !S_ISSOCK(status.st_mode))
            return std::nullopt;
        return SocketIdentity{quint64(status.st_dev), quint64(status.st_ino)};
    }

    static bool isOpen(qintptr descriptor, const SocketIdentity &identity)
    {
        const std::optional<SocketIdentity> now = identityOf(descriptor);
        return now && now->device == identity.device && now->inode == identity.inode;
    }
};

PHttpNetwork::PHttpNetwork(QObject *parent)
    : PHttpNetwork(Settings{}, parent)
{
}

PHttpNetwork::PHttpNetwork(Settings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_desktop(m_settings.desktopProxies
                    ? std::make_shared<PHttpDesktopProxies>(m_settings.desktopProxies, m_settings.desktopMaxWait)
                    : PHttpDesktopProxies::system())
{
    initializeCurlOnce();
    checkLibcurl();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(qintptr(CURL_SOCKET_TIMEOUT), 0); });

    CURLM *multi = curl_multi_init();
    m_multi = multi;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Glue::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Glue::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(kMaxConnectionsPerOrigin));
    // TLS sessions are resumed across connections (the fresh ones a write asks for among them).
    CURLSH *share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    m_share = share;
}

PHttpNetwork::~PHttpNetwork()
{
    m_going = true;
    CURLM *multi = multiOf(std::exchange(m_multi, nullptr));
    const QHash<void *, Transfer *> transfers = std::exchange(m_transfers, {});
    for (auto transfer = transfers.begin(); transfer != transfers.end(); ++transfer)
        curl_multi_remove_handle(multi, transfer.key());
    // Closing the connections tells of their sockets no more: their notifiers go here.
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(multi);
    m_timer.stop();
    for (const Watch &watch : std::as_const(m_watches))
        Glue::dropWatch(watch);
    m_watches.clear();
    // Told last: whatever they do then finds the network going.
    for (Transfer *transfer : transfers)
        transfer->onTransferDone(kNetworkGone);
    curl_share_cleanup(static_cast<CURLSH *>(m_share));
    curl_slist_free_all(m_resolve);
}

void PHttpNetwork::checkLibcurl()
{
    static const QString shortcoming = [] {
        const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
        return libcurlShortcoming(info->version_num, QString::fromLatin1(info->version));
    }();
    if (shortcoming.isEmpty())
        return;
    qCCritical(lcHttpNetwork).noquote() << shortcoming;
    throw PUnsupportedError(shortcoming);
}

QString PHttpNetwork::libcurlShortcoming(unsigned versionNumber, const QString &versionText)
{
    if (versionNumber >= kMinLibcurlVersion)
        return {};
    return QStringLiteral("libcurl %1 is too old: the HTTP client needs %2.%3.%4 or later")
        .arg(versionText)
        .arg(kMinLibcurlVersion >> 16)
        .arg((kMinLibcurlVersion >> 8) & 0xff)
        .arg(kMinLibcurlVersion & 0xff);
}

std::exception_ptr PHttpNetwork::checkOption(int result, const char *option, OptionTime time) const
{
    if (m_settings.optionResult)
        result = m_settings.optionResult(option, result);
    if (result == CURLE_OK)
        return nullptr;
    const QString outcome = time == OptionTime::beforeSending ? QStringLiteral("no request is sent without it")
                                                              : QStringLiteral("the request was sent, its answer is not taken");
    const QString message = QStringLiteral("libcurl %1 refused %2 (%3): %4")
                                .arg(QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version),
                                     QString::fromLatin1(option),
                                     QString::fromUtf8(curl_easy_strerror(CURLcode(result))), outcome);
    qCCritical(lcHttpNetwork).noquote() << message;
    return std::make_exception_ptr(PUnsupportedError(message));
}

std::exception_ptr PHttpNetwork::prepare(void *easy, const QByteArray &proxy)
{
    CURL *handle = static_cast<CURL *>(easy);
    std::exception_ptr refused;
    // The options a safety rule rests on; the first one refused is the failure.
    const auto require = [this, &refused](CURLcode result, const char *option) {
        if (!refused)
            refused = checkOption(result, option);
    };
    curl_easy_setopt(handle, CURLOPT_SHARE, static_cast<CURLSH *>(m_share));
    require(curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &Glue::onOpenSocket), "CURLOPT_OPENSOCKETFUNCTION");
    require(curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this), "CURLOPT_OPENSOCKETDATA");
    require(curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &Glue::onCloseSocket), "CURLOPT_CLOSESOCKETFUNCTION");
    require(curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this), "CURLOPT_CLOSESOCKETDATA");
    curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, long(std::chrono::duration_cast<std::chrono::seconds>(kIdleTimeout).count()));
    require(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L), "CURLOPT_SSL_VERIFYPEER");
    require(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L), "CURLOPT_SSL_VERIFYHOST");
    if (!m_settings.caCertificates.isEmpty()) {
        curl_blob blob{const_cast<char *>(m_settings.caCertificates.constData()),
                       size_t(m_settings.caCertificates.size()), CURL_BLOB_COPY};
        require(curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob), "CURLOPT_CAINFO_BLOB");
        // Instead of the system's store, not besides it (its folder of hashed certificates included).
        require(curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr), "CURLOPT_CAPATH");
    }
    if (!m_settings.resolve.isEmpty()) {
        if (!m_resolve) {
            for (const QString &entry : std::as_const(m_settings.resolve))
                m_resolve = curl_slist_append(m_resolve, entry.toUtf8().constData());
        }
        curl_easy_setopt(handle, CURLOPT_RESOLVE, m_resolve);
    }
    // The proxy decided here, empty for a direct connection; libcurl reads neither the environment's
    // proxies nor its exception list (an empty list of its own).
    require(curl_easy_setopt(handle, CURLOPT_PROXY, proxy.constData()), "CURLOPT_PROXY");
    require(curl_easy_setopt(handle, CURLOPT_NOPROXY, ""), "CURLOPT_NOPROXY");
    require(curl_easy_setopt(handle, CURLOPT_PROXYAUTH, kProxyAuthSchemes), "CURLOPT_PROXYAUTH");
    return refused;
}

std::optional<QByteArray> PHttpNetwork::proxyFor(const QUrl &url) const
{
    PHttpDesktopProxies &desktop = *m_desktop;
    return PHttpProxyChoice::forUrl(url, [&desktop](const QUrl &asked) { return desktop.known(asked); });
}

int PHttpNetwork::connectionCount() const
{
    int open = 0;
    for (auto socket = m_sockets.cbegin(); socket != m_sockets.cend(); ++socket)
        open += Glue::isOpen(socket.key(), socket.value()) ? 1 : 0;
    return open;
}

bool PHttpNetwork::start(void *easy, Transfer *transfer)
{
    if (m_going || !m_multi)
        return false;
    if (curl_multi_add_handle(multiOf(m_multi), static_cast<CURL *>(easy)) != CURLM_OK)
        return false;
    m_transfers.insert(easy, transfer);
    return true;
}

void PHttpNetwork::stop(void *easy)
{
    if (m_transfers.remove(easy) && m_multi)
        curl_multi_remove_handle(multiOf(m_multi), static_cast<CURL *>(easy));
}

std::chrono::steady_clock::time_point PHttpNetwork::now() const
{
    return m_settings.clock ? m_settings.clock() : std::chrono::steady_clock::now();
}

std::chrono::nanoseconds PHttpNetwork::busySince(std::chrono::steady_clock::time_point since) const
{
    if (!m_busySince)
        return std::chrono::nanoseconds::zero();
    return now() - std::max(since, *m_busySince);
}

void PHttpNetwork::act(qintptr socket, int flags)
{
    if (!m_multi)
        return;
    int running = 0;
    m_busySince = now();
    curl_multi_socket_action(multiOf(m_multi), curl_socket_t(socket), flags, &running);
    m_busySince.reset();
    processDone(); // may destroy the network: nothing here touches it afterwards
}

void PHttpNetwork::processDone()
{
    const QPointer<PHttpNetwork> alive(this);
    while (alive && m_multi) {
        int left = 0;
        CURLMsg *message = curl_multi_info_read(multiOf(m_multi), &left);
        if (!message)
            return;
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode result = message->data.result;
        Transfer *transfer = m_transfers.take(easy);
        curl_multi_remove_handle(multiOf(m_multi), easy);
        if (transfer)
            transfer->onTransferDone(int(result));
    }
}
