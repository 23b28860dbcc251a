#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkProxy;

// Which proxy a request goes through, decided in one place, so that the client knows which proxy
// answered it (and whose refusal to remember) instead of guessing what libcurl chose.
//
// When the environment names a proxy (http_proxy, https_proxy, all_proxy, lower or upper case), it
// decides, read as libcurl reads it: <scheme>_proxy in lower case, then (not for http: HTTP_PROXY may
// come from a request's "Proxy:" header in a CGI program) in upper case, then all_proxy and
// ALL_PROXY; a variable that is set but empty counts as not set (the next in line decides).
// Otherwise the desktop's proxy for the URL as Qt knows it (PHttpDesktopProxies asks for it off the
// thread). Either way the hosts the environment's exception list names (no_proxy, else NO_PROXY,
// again an empty one as none) go direct, and loopback hosts never go through a proxy.
namespace PHttpProxyChoice {

// The desktop's proxy for a URL in libcurl's form (empty: direct) when it is known now, none when
// the desktop is still to answer (PHttpDesktopProxies::known).
using KnownDesktopProxy = std::function<std::optional<QByteArray>(const QUrl &)>;

// The proxy for a request to `url` in libcurl's form ("http://user:password@host:port", or the
// environment's value as it stands); empty for a direct connection. None when the desktop decides
// and has not answered yet (`desktop` said none): the environment and loopback never wait for it.
std::optional<QByteArray> forUrl(const QUrl &url, const KnownDesktopProxy &desktop);

// Whether the environment names any proxy (then it alone decides).
bool environmentNamesProxies();

// The environment's proxy for a scheme ("http", "https"); empty for a direct connection.
QByteArray environmentProxy(const QString &scheme);

// Whether the exception list (as in no_proxy) sends `host` direct: "*" alone names every host; each
// entry, separated by commas or blanks, names a host and its subdomains (a leading or trailing dot
// aside, case ignored), or an IPv4 or IPv6 address, with a prefix length after a slash for a
// network.
bool bypasses(const QString &host, const QByteArray &exceptions);

// The desktop's proxy in libcurl's form: empty for a direct connection, and for a kind of proxy
// libcurl is not told about here.
QByteArray proxyUrl(const QNetworkProxy &proxy);
// The first of the desktop's proxies (as QNetworkProxyFactory::systemProxyForQuery gives them) in
// libcurl's form.
QByteArray firstProxyUrl(const QList<QNetworkProxy> &proxies);

// Whether a proxy of this form asks for credentials with 407 (an HTTP or HTTPS proxy, not SOCKS).
bool speaksHttp(const QByteArray &proxy);

} // namespace PHttpProxyChoice
