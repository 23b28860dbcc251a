#include "platform/backend/http_exchange.h"

#include "platform/backend/http_proxy_choice.h"
#include "platform/backend/json_body.h"
#include "platform/errors/exceptions.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

static_assert(CURL_ERROR_SIZE <= 256, "the exchange's error text holds CURL_ERROR_SIZE bytes");

namespace {

// A body of unknown length grows the usual way up to this, then takes room for its cap.
constexpr qint64 kGrowInSteps = 256 * 1024;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

bool sameName(const QByteArray &name, const char *other)
{
    return name.compare(other, Qt::CaseInsensitive) == 0;
}

// A header field name is a token (RFC 9110 §5.1).
bool isToken(const QByteArray &name)
{
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || extra.find(c) != std::string_view::npos;
    });
}

// Nothing in a value may end the line it is on.
bool isFieldValue(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

std::exception_ptr socketFailure(QString message, const QUrl &url)
{
    return std::make_exception_ptr(PClientSocketException(std::move(message), url));
}

std::exception_ptr clientFailure(QString message, const QUrl &url)
{
    return std::make_exception_ptr(PClientException(std::move(message), url));
}

std::exception_ptr unreadable(const QString &why, const QUrl &url)
{
    return clientFailure(QStringLiteral("The response could not be read: ") + why, url);
}

QString closedBefore(bool headDone)
{
    return headDone ? QStringLiteral("Connection closed while receiving data")
                    : QStringLiteral("Connection closed before full header was received");
}

// A Content-Length: digits only, a list of equal values (in one field or several: some servers
// repeat it) counting once; none when absent or not one length (a sign, differing values, more
// digits than a length can have).
std::optional<qint64> contentLength(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    std::optional<qint64> length;
    bool present = false;
    for (const auto &[name, value] : headers) {
        if (!sameName(name, "Content-Length"))
            continue;
        present = true;
        for (const QByteArray &part : value.split(',')) {
            const QByteArray digits = part.trimmed();
            if (digits.isEmpty())
                continue; // an empty element of a list
            bool ok = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            const qint64 parsed = ok ? digits.toLongLong(&ok) : -1;
            if (!ok || (length && *length != parsed))
                return std::nullopt;
            length = parsed;
        }
    }
    return present ? length : std::nullopt;
}

bool isFieldWhitespace(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// libcurl's callbacks for one exchange. They only record what came and say whether the transfer
// goes on; what follows runs once libcurl reports the transfer's end (onTransferDone).
struct PHttpExchange::Glue
{
    static size_t onHeader(char *data, size_t size, size_t count, void *exchange)
    {
        auto *self = static_cast<PHttpExchange *>(exchange);
        const size_t bytes = size * count;
        self->m_headBytes += qint64(bytes);
        if (self->m_headBytes > kMaxHeadBytes) {
            return self->giveUp(
                unreadable(QStringLiteral("the response head exceeds %1 bytes").arg(kMaxHeadBytes), self->m_request.url));
        }
        if (self->m_headDone)
            return bytes; // a chunked body's trailers: counted, not kept
        QByteArray line(data, qsizetype(bytes));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (!self->m_requestOut) {
            // The proxy's answer to CONNECT on a connection being made (the request goes out only
            // through the tunnel): libcurl reads it, and the request's answer is still to come.
            return self->onConnectAnswer(line) ? bytes : 0;
        }
        PHttpResponse &answer = self->m_response;
        if (!self->m_inHead) {
            // A new head starts with its status line: the final head, or an informational one before
            // it.
            self->m_inHead = true;
            if (!self->readStatusLine(line)) {
                // Nothing of an answer came before: on a kept connection, this may be the rest of an
                // earlier one. A status line of another version began an answer, which is final.
                self->m_noAnswerBegan = answer.statusCode == 0 && !line.startsWith("HTTP/");
                return self->unframed(QStringLiteral("the status line is not one of HTTP/1.x"));
            }
        } else if (line.isEmpty()) {
            self->m_inHead = false;
            if (answer.statusCode == 407 && self->m_proxy.answersForTheOrigin()) {
                if (!self->onProxyAsked(self->m_proxy.asked()))
                    return 0;
            } else if (answer.statusCode >= 100 && answer.statusCode < 200) {
                return bytes; // an informational head ended: the answer is still to come
            } else if (self->m_proxy.answersForTheOrigin()) {
                self->m_proxy.passed();
            }
            if (!self->onHead())
                return 0;
        } else if (isFieldWhitespace(line.front()) && !answer.headers.isEmpty()) {
            answer.headers.last().second += ' ' + line.trimmed(); // a folded line continues the last field
        } else {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                // "Content-Length : 5" is no Content-Length to libcurl, which would then read the body
                // until the connection closes: a name and its colon are never apart.
                if (isFieldWhitespace(line.at(colon - 1)))
                    return self->unframed(QStringLiteral("white space between a field name and its colon"));
                answer.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
            }
        }
        return bytes;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *exchange)
    {
        auto *self = static_cast<PHttpExchange *>(exchange);
        const size_t bytes = size * count;
        const std::optional<qint64> &cap = self->m_limits.maxResponseBytes;
        QByteArray &body = self->m_response.body;
        if (cap && body.size() + qint64(bytes) > *cap) {
            return self->giveUp(std::make_exception_ptr(PHttpResponseTooLargeException(*cap, self->m_request.url)));
        }
        if (cap && body.size() + qint64(bytes) > body.capacity() && body.size() + qint64(bytes) > kGrowInSteps) {
            // Past a small answer of unknown length, room for the whole cap at once: the memory is
            // only mapped (it becomes resident as the body fills it), and the body is never copied
            // into a larger block while the old one is still held.
            body.reserve(qsizetype(*cap));
        }
        body.append(data, qsizetype(bytes));
        return bytes;
    }

    // Runs each time the request is about to go out on a connection: libcurl sends a request again
    // on a new connection when the kept one it went over closed before any byte of the answer came.
    static int onPrerequest(void *exchange, char *, char *, int, int)
    {
        auto *self = static_cast<PHttpExchange *>(exchange);
        self->m_requestOut = true;
        self->m_proxy.connectBodyEnded();
        if (self->m_headDone && !self->m_proxy.askedLast()) {
            // A final answer came, and libcurl would send the request again: an origin's 407 inside a
            // tunnel, taken for the proxy's. That answer is the response; the request went out once.
            self->m_answerStands = true;
            return CURL_PREREQFUNC_ABORT;
        }
        // A send the proxy answered with 407 went no further than the proxy: libcurl sends it again
        // with the credentials asked for (twice more for NTLM), and that is no second send.
        if (!self->m_proxy.takeAskedLast())
            ++self->m_sends;
        // A request that is not a read goes out once, whatever libcurl's reason to send it again: even
        // a stream an HTTP/2 server refused unprocessed (REFUSED_STREAM) fails here on purpose, one
        // rule rather than trusting each way a server tells that nothing was applied.
        if (self->m_sends > (self->isRead() ? 2 : 1)) {
            self->m_stop = socketFailure(closedBefore(false), self->m_request.url);
            return CURL_PREREQFUNC_ABORT;
        }
        self->resetAnswer(); // what came over the closed connection is not the answer
        return CURL_PREREQFUNC_OK;
    }

    // Runs while libcurl works on the transfer, at least once a second and for every byte of the
    // body of a proxy's 407 to CONNECT, which libcurl reads byte by byte inside one call until it ends.
    static int onProgress(void *exchange, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *self = static_cast<PHttpExchange *>(exchange);
        if (!self->m_proxy.inConnectBody() || !self->m_network)
            return 0;
        // Counted from where the body began, within the call under way: what the call did before
        // (the proxy's head, another transfer) is not this body's doing.
        if (self->m_network->busySince(self->m_proxy.connectBodySince()) < PHttpNetwork::kMaxBusy)
            return 0;
        // One that does not end would hold the thread, and the window with it, past every deadline.
        // Nothing of the owner's was refused (the credentials were never sent for it to read them).
        self->unframed(QStringLiteral("the proxy's answer to CONNECT does not end"));
        return 1; // ends the transfer
    }

    // Runs for each socket libcurl opens for this transfer: a connection is being made, and the
    // request has not gone out on it (libcurl sends a read again over a new connection, through a
    // new tunnel where a proxy tunnels it).
    static int onSocketOpened(void *exchange, curl_socket_t, curlsocktype purpose)
    {
        if (purpose == CURLSOCKTYPE_IPCXN)
            static_cast<PHttpExchange *>(exchange)->m_requestOut = false;
        return CURL_SOCKOPT_OK;
    }
};

void PHttpExchange::DeleteLater::operator()(QObject *object) const
{
    if (object)
        object->deleteLater();
}

PHttpExchange::PHttpExchange(PHttpRequest request)
    : PHttpExchange(std::move(request), Limits{})
{
}

PHttpExchange::PHttpExchange(PHttpRequest request, Limits limits)
    : m_request(std::move(request))
    , m_limits(std::move(limits))
    , m_proxy(this, [this](bool refused) { resumeAfterWait(refused); })
{
}

PHttpExchange::~PHttpExchange()
{
    if (m_desktop)
        m_desktop->leave(this);
    m_proxy.leave();
    if (m_easy && m_network)
        m_network->stop(m_easy);
    releaseHandle();
}

void PHttpExchange::start(PHttpNetwork &network)
{
    if (m_done || m_started)
        return;
    m_started = true;
    m_network = &network;
    for (const auto &[name, value] : std::as_const(m_request.headers)) {
        if (!isToken(name) || !isFieldValue(value)) {
            // The value may be a secret: only the name is told.
            fail(std::make_exception_ptr(PArgumentError(QStringLiteral("Invalid HTTP header field."),
                                                        QStringLiteral("headers"), QString::fromLatin1(name))));
            return;
        }
    }
    m_current = m_request;
    m_sends = 0;
    m_proxy.startRequest();
    send();
}

bool PHttpExchange::isRead() const
{
    const QByteArray method = m_current.method.toUpper();
    return m_limits.idempotent || method == "GET" || method == "HEAD" || method == "OPTIONS";
}

void PHttpExchange::send()
{
    const QString scheme = m_current.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(clientFailure(QStringLiteral("Protocol \"%1\" is unknown").arg(m_current.url.scheme()), m_request.url));
        return;
    }
    if (!m_network) {
        fail(clientFailure(QStringLiteral("Request aborted"), m_request.url));
        return;
    }
    // The proxy this URL goes through. Where the desktop decides, it may not have answered for this
    // origin yet: it is asked off this thread, and the request goes on once it answered or the
    // wait ran out (then direct), its deadline running meanwhile.
    const std::optional<QByteArray> known = m_network->proxyFor(m_current.url);
    // Cleared at every send: a redirect to another origin is asked about again.
    const bool waited = std::exchange(m_desktopAsked, false);
    if (!known && !waited) {
        m_desktop = m_network->desktopProxies();
        m_desktop->ask(m_current.url, this, [this] {
            m_desktop.reset();
            m_desktopAsked = true;
            if (!m_done)
                send();
        });
        return;
    }
    const QByteArray proxy = known.value_or(QByteArray()); // still unknown after the wait: direct
    m_proxyAddress = proxy;
    m_proxy.route(proxy, scheme == QLatin1String("https"));
    if (m_proxy.refusedBefore()) {
        // It refused these credentials: nothing automatic sends them again until the owner asks.
        fail(std::make_exception_ptr(PHttpProxyRefusedException(m_request.url)));
        return;
    }
    if (m_proxy.spent()) {
        // It saw as many requests for this one as it may (a 307 after its 407s, round and round):
        // it refused, as one that asks after every answer.
        m_proxy.refuse();
        fail(std::make_exception_ptr(PHttpProxyRefusedException(m_request.url)));
        return;
    }
    CURL *easy = curl_easy_init();
    if (!easy) {
        fail(clientFailure(QStringLiteral("Request aborted"), m_request.url));
        return;
    }
    m_easy = easy;
    resetAnswer();
    m_requestOut = false;
    m_proxy.startTransfer();
    m_answerStands = false;
    m_stop = nullptr;
    m_gaveUp = false;
    m_noAnswerBegan = false;
    m_errorText[0] = '\0';

    std::exception_ptr refused = m_network->prepare(easy, proxy);
    // The options a safety rule rests on: when libcurl refuses one, nothing is sent.
    const auto require = [this, &refused](CURLcode result, const char *option) {
        if (!refused)
            refused = m_network->checkOption(result, option);
    };
    // Credentials in the URL are never sent (libcurl would turn them into basic authentication).
    const QByteArray url = m_current.url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    require(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"), "CURLOPT_PROTOCOLS_STR");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    require(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L), "CURLOPT_FOLLOWLOCATION");
    // A proxy's answers to CONNECT reach the header callback too, which counts those that ask for
    // credentials; it tells them from the request's answer by what it knows of the connection.
    require(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 0L), "CURLOPT_SUPPRESS_CONNECT_HEADERS");
    require(curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Glue::onSocketOpened), "CURLOPT_SOCKOPTFUNCTION");
    require(curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this), "CURLOPT_SOCKOPTDATA");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText.data());
    require(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Glue::onHeader), "CURLOPT_HEADERFUNCTION");
    require(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this), "CURLOPT_HEADERDATA");
    require(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Glue::onBody), "CURLOPT_WRITEFUNCTION");
    require(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this), "CURLOPT_WRITEDATA");
    require(curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Glue::onPrerequest), "CURLOPT_PREREQFUNCTION");
    require(curl_easy_setopt(easy, CURLOPT_PREREQDATA, this), "CURLOPT_PREREQDATA");
    // What keeps an answer to CONNECT that does not end from holding the thread: only a request
    // through a proxy's tunnel meets one, and only it pays for libcurl's progress calls.
    if (m_proxy.tunnels()) {
        require(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Glue::onProgress), "CURLOPT_XFERINFOFUNCTION");
        require(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this), "CURLOPT_XFERINFODATA");
        require(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L), "CURLOPT_NOPROGRESS");
    }
    if (m_limits.connectTimeout)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max<qint64>(1, m_limits.connectTimeout->count())));
    // Over TLS, a read started while the origin's first connection is being made waits to learn
    // whether it carries HTTP/2 (and so every request) rather than opening another.
    if (isRead() && scheme == QLatin1String("https"))
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    // A new connection for a request that changes data: a kept one may have been closed by its
    // server just now, and the request would then be lost or, sent again, applied twice. And for a
    // read sent once more: the kept connection it went over held what an earlier answer left.
    if (!isRead() || m_freshConnection)
        require(curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L), "CURLOPT_FRESH_CONNECT");

    const QByteArray method = m_current.method.toUpper();
    const bool sendsBody = !m_current.body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_current.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_current.body.constData());
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    for (const auto &[name, value] : std::as_const(m_current.headers)) {
        if (sameName(name, "Host") || sameName(name, "Content-Length") || sameName(name, "Transfer-Encoding"))
            continue; // libcurl's
        // "Name;" sends a field with an empty value ("Name:" would remove libcurl's own).
        const QByteArray field = value.isEmpty() ? name + ';' : name + ": " + value;
        m_headerList = curl_slist_append(m_headerList, field.constData());
    }
    // No type of libcurl's own for a body, and no waiting for a "100 Continue" before it.
    if (sendsBody && !m_current.hasHeader("Content-Type"))
        m_headerList = curl_slist_append(m_headerList, "Content-Type:");
    m_headerList = curl_slist_append(m_headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList);
    if (!m_current.hasHeader("User-Agent"))
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    if (decodesBody())
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (refused) {
        releaseHandle();
        fail(std::move(refused));
        return;
    }

    m_network->noteSent(m_current.url);
    if (!m_network->start(easy, this)) {
        releaseHandle();
        fail(clientFailure(QStringLiteral("Request aborted"), m_request.url));
    }
}

void PHttpExchange::releaseHandle()
{
    if (m_easy)
        curl_easy_cleanup(static_cast<CURL *>(std::exchange(m_easy, nullptr)));
    curl_slist_free_all(std::exchange(m_headerList, nullptr));
}

void PHttpExchange::fail(std::exception_ptr error)
{
    if (m_done)
        return;
    m_done = true;
    m_error = std::move(error);
    if (const std::shared_ptr<PHttpDesktopProxies> desktop = std::exchange(m_desktop, nullptr))
        desktop->leave(this);
    m_proxy.leave();
    if (m_easy) {
        if (m_network) {
            m_network->noteAbandoned(m_current.url);
            m_network->stop(m_easy);
        }
        releaseHandle();
    }
    end();
}

void PHttpExchange::resetAnswer()
{
    m_headBytes = 0;
    m_inHead = false;
    m_http1 = false;
    m_headDone = false;
    m_response = PHttpResponse();
}

bool PHttpExchange::decodesBody() const
{
    // A caller that names its own Accept-Encoding gets the body as the server sent it; otherwise
    // libcurl asks for every coding it decodes, and hands the body on decoded.
    return !m_current.hasHeader("Accept-Encoding");
}

size_t PHttpExchange::giveUp(std::exception_ptr why)
{
    m_stop = std::move(why);
    m_gaveUp = true;
    return 0; // ends the transfer, and libcurl closes the connection
}

size_t PHttpExchange::unframed(const QString &why)
{
    return giveUp(unreadable(why, m_request.url));
}

size_t PHttpExchange::refusedByProxy()
{
    // A proxy that asks again after every answer (a nonce that is always stale, a new NTLM
    // challenge after each authenticate message) would be sent the request until libcurl's limit
    // on the heads' size: some 1 500 times within a second, each a failed sign-in against the
    // office account, which that may lock. A working scheme takes a few rounds.
    return giveUp(std::make_exception_ptr(PHttpProxyRefusedException(m_request.url)));
}

bool PHttpExchange::onConnectAnswer(const QByteArray &line)
{
    if (!m_inHead) {
        m_inHead = true;
        m_proxy.connectHeadBegins(line);
        return true;
    }
    if (!line.isEmpty())
        return true;
    m_inHead = false;
    m_headBytes = 0;
    return onProxyAsked(m_proxy.connectHeadEnded(m_network->now()));
}

bool PHttpExchange::onProxyAsked(PHttpProxyRounds::Step step)
{
    switch (step) {
    case PHttpProxyRounds::Step::goOn:
        return true;
    case PHttpProxyRounds::Step::wait:
        // Another request is trying these credentials with the proxy: this one stops here (its
        // transfer ends) and goes again once that one got through. A proxied request's send went
        // no further than the proxy, and does not count.
        if (m_requestOut)
            --m_sends;
        return false;
    case PHttpProxyRounds::Step::refused:
        break;
    }
    refusedByProxy();
    return false;
}

void PHttpExchange::resumeAfterWait(bool refused)
{
    if (m_done)
        return;
    if (m_easy) {
        m_proxy.keepWord(refused); // told before its transfer ended: acted on once it has
        return;
    }
    m_proxy.stopWaiting();
    if (refused)
        fail(std::make_exception_ptr(PHttpProxyRefusedException(m_request.url)));
    else
        send();
}

bool PHttpExchange::readStatusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK", or the "HTTP/2 200" libcurl writes for an HTTP/2 stream. HTTP/2 is only
    // ever negotiated over TLS here (no cleartext upgrade), and libcurl would take an "HTTP/2" status
    // line from an HTTP/1.1 server as leave to send several requests over its connection at once.
    const QByteArray version = line.left(line.indexOf(' '));
    m_http1 = version == "HTTP/1.1" || version == "HTTP/1.0";
    const bool http2 = version == "HTTP/2" && m_current.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (!m_http1 && !http2)
        return false;
    const QByteArray rest = line.mid(version.size()).trimmed();
    m_response.statusCode = rest.left(3).toInt();
    m_response.reasonPhrase = rest.mid(3).trimmed();
    m_response.headers.clear();
    return true;
}

bool PHttpExchange::hasBody() const
{
    const int status = m_response.statusCode;
    return m_current.method.toUpper() != "HEAD" && status != 204 && status != 304 && status >= 200;
}

bool PHttpExchange::readFraming()
{
    // As a user agent must read an HTTP/1.1 answer (RFC 9112 §6.3): a Transfer-Encoding decides
    // over a Content-Length (libcurl reads the body by it); without one, a Content-Length that is
    // not one length leaves the body's end unknown, and the answer is refused.
    const bool hasLength = m_response.hasHeader("Content-Length");
    const bool transferCoded = m_response.hasHeader("Transfer-Encoding");
    if (hasBody() && hasLength && !transferCoded && !contentLength(m_response.headers)) {
        unframed(QStringLiteral("the Content-Length is not one length"));
        return false;
    }
    if (transferCoded)
        m_response.headers.removeIf([](const auto &field) { return sameName(field.first, "Content-Length"); });
    // What an HTTP/1.x connection carries after such an answer is not to be trusted: a server that
    // sent both framings may mean them for different readers, and one that sends a body after a
    // 204, a 304 or an answer to HEAD (which libcurl only drops when it came in the same read) would
    // leave it in front of the next answer on the connection.
    if (m_http1 && (!hasBody() || (transferCoded && hasLength))) {
        // The one call into libcurl from inside a callback: a flag of this transfer's own handle,
        // read when the transfer ends (the connection then closes instead of going back to the pool).
        // Refused, the answer is not taken: the transfer ends here, and the connection with it.
        if (std::exception_ptr refused = m_network->checkOption(
                curl_easy_setopt(static_cast<CURL *>(m_easy), CURLOPT_FORBID_REUSE, 1L), "CURLOPT_FORBID_REUSE",
                PHttpNetwork::OptionTime::onTheAnswer)) {
            giveUp(std::move(refused));
            return false;
        }
    }
    return true;
}

bool PHttpExchange::onHead()
{
    m_headDone = true;
    if (!readFraming())
        return false;
    if (followRedirect())
        return false;
    if (decodesBody()) {
        const QByteArray coding = m_response.header("Content-Encoding").trimmed().toLower();
        // The length of what was sent, not of the body handed on.
        if (!coding.isEmpty() && coding != "identity")
            m_response.headers.removeIf([](const auto &field) { return sameName(field.first, "Content-Length"); });
    }
    if (std::exception_ptr failure = checkHeaders()) {
        giveUp(std::move(failure));
        return false;
    }
    // A body of a declared length is held in one piece from the start.
    const qint64 declared = contentLength(m_response.headers).value_or(-1);
    if (declared > 0 && m_limits.maxResponseBytes)
        m_response.body.reserve(qsizetype(std::min(declared, *m_limits.maxResponseBytes)));
    return true;
}

bool PHttpExchange::followRedirect()
{
    const int status = m_response.statusCode;
    if (!isRedirectStatus(status) || !m_response.hasHeader("Location"))
        return false;
    const auto refuse = [this](const QString &why) {
        giveUp(clientFailure(why, m_request.url));
        return true;
    };
    if (m_redirects >= kMaxRedirects)
        return refuse(QStringLiteral("Redirect limit exceeded"));
    const QUrl from = m_current.url;
    const QUrl target = from.resolved(QUrl::fromEncoded(m_response.header("Location").trimmed()));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return refuse(QStringLiteral("Redirect to an unsupported location"));
    if (from.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
        return refuse(QStringLiteral("Redirect to an insecure location"));

    PHttpRequest next = m_current;
    next.url = target;
    const QByteArray method = next.method.toUpper();
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        next.method = "GET";
        next.body.clear();
        next.headers.removeIf([](const auto &field) {
            return sameName(field.first, "Content-Type") || sameName(field.first, "Content-Length");
        });
    }
    const bool sameOrigin = from.scheme().compare(target.scheme(), Qt::CaseInsensitive) == 0
                            && from.host().compare(target.host(), Qt::CaseInsensitive) == 0
                            && from.port(-1) == target.port(-1);
    if (!sameOrigin && !next.body.isEmpty()) {
        // A body (a password, say) goes only where it was sent: a 307 or 308 to another origin is
        // not followed.
        return refuse(QStringLiteral("Redirect of a request body to another origin"));
    }
    if (!sameOrigin) {
        next.headers.removeIf([](const auto &field) {
            return sameName(field.first, "Authorization") || sameName(field.first, "Proxy-Authorization")
                   || sameName(field.first, "apikey") || sameName(field.first, "Cookie");
        });
    }
    // The redirect's body is of no use: its transfer ends here, and the next one starts once
    // libcurl let go of it.
    m_next = std::move(next);
    return true;
}

std::exception_ptr PHttpExchange::checkHeaders() const
{
    const std::optional<qint64> declared = contentLength(m_response.headers);
    if (m_limits.maxResponseBytes && declared && *declared > *m_limits.maxResponseBytes)
        return std::make_exception_ptr(PHttpResponseTooLargeException(*m_limits.maxResponseBytes, m_request.url));
    const int status = m_response.statusCode;
    if (m_limits.allowedContentTypes && status >= 200 && status <= 299) {
        const std::optional<QString> type = PJsonBody::mediaType(m_response);
        if (!type || !m_limits.allowedContentTypes->contains(*type))
            return std::make_exception_ptr(PHttpContentTypeException(type, m_request.url));
    }
    return nullptr;
}

// The one mapping of libcurl's failures onto ours.
std::exception_ptr PHttpExchange::failureFor(int result) const
{
    const QUrl &url = m_request.url;
    if (result == PHttpNetwork::kNetworkGone)
        return clientFailure(QStringLiteral("Request aborted"), url);
    const auto code = CURLcode(result);
    // libcurl names the proxy as it was given ("Unsupported proxy syntax in '…'"), its password with it.
    const QString text = PErrors::withoutCredentials(m_errorText[0] ? QString::fromUtf8(m_errorText.data())
                                                                    : QString::fromUtf8(curl_easy_strerror(code)),
                                                     {QString::fromUtf8(m_proxyAddress)});
    if (code == CURLE_RECV_ERROR || code == CURLE_PROXY) {
        // The tunnel through the proxy was refused: still asking for credentials (407) when libcurl
        // had answered what it could, the proxy refused, not the connection.
        long connectStatus = 0;
        if (m_easy)
            curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        if (connectStatus == 407)
            return std::make_exception_ptr(PHttpProxyRefusedException(url));
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return socketFailure(QStringLiteral("Failed host lookup: '%1'").arg(m_current.url.host()), url);
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        if (m_easy)
            curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_OS_ERRNO, &osError);
        switch (osError) {
        case ECONNREFUSED:
            return socketFailure(QStringLiteral("Connection refused"), url);
        case ETIMEDOUT:
            return socketFailure(QStringLiteral("Connection timed out"), url);
        case ENETUNREACH:
            return socketFailure(QStringLiteral("Network is unreachable"), url);
        case EHOSTUNREACH:
            return socketFailure(QStringLiteral("No route to host"), url);
        default:
            return socketFailure(text, url);
        }
    }
    case CURLE_OPERATION_TIMEDOUT:
        if (m_limits.timedOut)
            return m_limits.timedOut;
        return std::make_exception_ptr(PTimeoutException(
            QStringLiteral("HTTP %1 request to %2 timed out")
                .arg(QString::fromLatin1(m_current.method.toUpper()), url.toString(QUrl::RemoveUserInfo))));
    case CURLE_GOT_NOTHING:
        return socketFailure(closedBefore(false), url);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM:
        return socketFailure(closedBefore(m_headDone), url);
    case CURLE_PARTIAL_FILE:
        return socketFailure(closedBefore(true), url);
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return socketFailure(text, url);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return clientFailure(QStringLiteral("HandshakeException: ") + text, url);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return unreadable(text, url);
    case CURLE_OUT_OF_MEMORY:
        // libcurl refuses a header line of more than 100 KiB this way.
        if (m_response.statusCode != 0 && !m_headDone)
            return unreadable(QStringLiteral("the response head exceeds %1 bytes").arg(kMaxHeadBytes), url);
        return clientFailure(text, url);
    default:
        return clientFailure(text, url);
    }
}

bool PHttpExchange::retriesOnFreshConnection(int result) const
{
    // An answer that does not begin as an answer ("Received HTTP/0.9 when not allowed", a status
    // line that is none) on a kept connection: what came first may be the rest of an earlier answer
    // (a body where none belongs, bytes past a declared length). A read goes once more over a new
    // connection; what changes data never went over a kept one. An answer that began with a status
    // line and was refused for its own head (a field, a length) is the server's answer to this
    // read, and final.
    const bool libcurlRefusedTheStart = (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_WEIRD_SERVER_REPLY)
                                        && !m_inHead && m_response.statusCode == 0;
    if (!(m_noAnswerBegan || libcurlRefusedTheStart) || m_headDone || m_freshConnection || m_sends != 1 || !m_easy)
        return false;
    long connects = 0;
    return curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects == 0;
}

void PHttpExchange::onTransferDone(int result)
{
    // The network let go of the handle; what it knows is read before it goes.
    if (m_proxy.waiting()) {
        // Stopped while another request tries the proxy's credentials: the gate says when to go on.
        releaseHandle();
        if (const std::optional<bool> refused = m_proxy.takeWord())
            resumeAfterWait(*refused);
        return;
    }
    std::exception_ptr failure;
    if (m_next || m_answerStands) {
        // a redirect to follow, or an answer that came whole: the transfer was ended on purpose
    } else if (m_stop) {
        failure = m_stop;
    } else if (result != CURLE_OK) {
        failure = failureFor(result);
    } else if (!m_headDone) {
        // libcurl ends a transfer whose connection closed inside the head as if the head were whole.
        failure = socketFailure(closedBefore(false), m_request.url);
    } else if (m_response.statusCode == 407 && m_proxy.askedLast()) {
        // The proxy asked for credentials to the end (libcurl answered what it could): the request
        // went no further than the proxy.
        failure = std::make_exception_ptr(PHttpProxyRefusedException(m_request.url));
    }
    if (failure && PErrors::as<PHttpProxyRefusedException>(failure)) {
        // Remembered for every request through this proxy with these credentials.
        m_proxy.refuse();
    }
    const bool gaveUp = m_gaveUp;
    const bool sendAgain = failure && isRead() && retriesOnFreshConnection(result);
    releaseHandle();
    if (m_done)
        return;
    if (m_next) {
        ++m_redirects;
        m_current = std::move(*m_next);
        m_next.reset();
        m_sends = 0;
        m_freshConnection = false;
        send();
        return;
    }
    if (sendAgain) {
        m_freshConnection = true;
        send();
        return;
    }
    if (failure) {
        if (gaveUp && m_network)
            m_network->noteAbandoned(m_current.url);
        fail(std::move(failure));
        return;
    }
    m_response.url = m_current.url;
    m_done = true;
    m_proxy.leave();
    end();
}

void PHttpExchange::end()
{
    // The awaiting coroutine may release this exchange; nothing touches `this` afterwards.
    if (auto waiter = std::exchange(m_waiter, nullptr))
        waiter.resume();
}

PHttpResponse PHttpExchange::Awaiter::await_resume()
{
    if (exchange->m_error)
        std::rethrow_exception(exchange->m_error);
    return std::move(exchange->m_response);
}
