#include "platform/backend/http_proxy_choice.h"

#include <QHostAddress>
#include <QNetworkProxy>

#include <algorithm>
#include <iterator>

namespace {

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A variable as libcurl reads it (curl_getenv): one that is set but empty counts as not set, and
// the next in line decides.
std::optional<QByteArray> variable(const char *name)
{
    QByteArray value = qgetenv(name);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// An address entry ("10.0.0.0/8", "::1"): the network it names, or none when it names none.
std::optional<QPair<QHostAddress, int>> network(const QByteArray &entry, QAbstractSocket::NetworkLayerProtocol family)
{
    const qsizetype slash = entry.indexOf('/');
    const QHostAddress address(QString::fromLatin1(slash < 0 ? entry : entry.left(slash)));
    if (address.isNull() || address.protocol() != family)
        return std::nullopt;
    const int width = family == QAbstractSocket::IPv4Protocol ? 32 : 128;
    int bits = width;
    if (slash >= 0) {
        bool ok = false;
        bits = entry.mid(slash + 1).toInt(&ok);
        if (!ok || bits < 0 || bits > width)
            return std::nullopt;
        if (bits == 0)
            bits = width; // as libcurl reads "/0": the whole address
    }
    return qMakePair(address, bits);
}

} // namespace

namespace PHttpProxyChoice {

std::optional<QByteArray> forUrl(const QUrl &url, const KnownDesktopProxy &desktop)
{
    if (isLoopback(url))
        return QByteArray(); // direct, whatever the environment says
    QByteArray proxy;
    if (environmentNamesProxies()) {
        proxy = environmentProxy(url.scheme().toLower());
    } else {
        const std::optional<QByteArray> known = desktop(url);
        if (!known)
            return std::nullopt;
        proxy = *known;
    }
    if (proxy.isEmpty())
        return QByteArray();
    const QByteArray exceptions = variable("no_proxy").value_or(qgetenv("NO_PROXY"));
    return bypasses(url.host(QUrl::FullyEncoded), exceptions) ? QByteArray() : proxy;
}

bool environmentNamesProxies()
{
    // The upper-case forms count here too, so a variable passed over below never hands the decision
    // back to the desktop's settings. An exception list alone (no_proxy) names no proxy.
    static constexpr const char *names[] = {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"};
    return std::any_of(std::begin(names), std::end(names), [](const char *name) { return !qEnvironmentVariableIsEmpty(name); });
}

QByteArray environmentProxy(const QString &scheme)
{
    const QByteArray own = scheme.toLatin1() + "_proxy";
    std::optional<QByteArray> proxy = variable(own.constData());
    if (!proxy && own != "http_proxy")
        proxy = variable(own.toUpper().constData());
    if (!proxy)
        proxy = variable("all_proxy");
    if (!proxy)
        proxy = variable("ALL_PROXY");
    return proxy.value_or(QByteArray());
}

bool bypasses(const QString &host, const QByteArray &exceptions)
{
    if (host.isEmpty() || exceptions.isEmpty())
        return false;
    if (exceptions == "*")
        return true;
    const QHostAddress address(host);
    QByteArray name = host.toLatin1().toLower();
    if (address.isNull() && name.endsWith('.'))
        name.chop(1);

    qsizetype at = 0;
    while (at < exceptions.size()) {
        while (at < exceptions.size() && (isBlank(exceptions.at(at)) || exceptions.at(at) == ','))
            ++at;
        const qsizetype start = at;
        while (at < exceptions.size() && !isBlank(exceptions.at(at)) && exceptions.at(at) != ',')
            ++at;
        QByteArray entry = exceptions.mid(start, at - start);
        if (entry.isEmpty())
            continue;
        if (!address.isNull()) {
            const auto named = network(entry, address.protocol());
            if (named && address.isInSubnet(named->first, named->second))
                return true;
            continue;
        }
        entry = entry.toLower();
        if (entry.endsWith('.'))
            entry.chop(1);
        if (entry.startsWith('.'))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (name == entry || (name.size() > entry.size() && name.endsWith(entry) && name.at(name.size() - entry.size() - 1) == '.'))
            return true;
    }
    return false;
}

QByteArray firstProxyUrl(const QList<QNetworkProxy> &proxies)
{
    return proxies.isEmpty() ? QByteArray() : proxyUrl(proxies.first());
}

QByteArray proxyUrl(const QNetworkProxy &proxy)
{
    QUrl url;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        url.setScheme(QStringLiteral("http"));
        break;
    case QNetworkProxy::Socks5Proxy:
        url.setScheme(QStringLiteral("socks5h"));
        break;
    default:
        return {};
    }
    if (proxy.hostName().isEmpty())
        return {};
    url.setHost(proxy.hostName());
    if (url.host().isEmpty()) {
        // A host no URL can hold ("pro xy.test"): the request fails naming it as it was given.
        return url.scheme().toLatin1() + "://" + proxy.hostName().toUtf8() + ':' + QByteArray::number(proxy.port());
    }
    url.setPort(proxy.port());
    // Every character of the credentials encoded (a '%' in a password stands for itself), as libcurl
    // decodes them. Not CURLOPT_PROXYUSERNAME and CURLOPT_PROXYPASSWORD: libcurl before 8.8 decodes
    // those too, later ones take them as they are.
    url.setUserName(proxy.user(), QUrl::DecodedMode);
    url.setPassword(proxy.password(), QUrl::DecodedMode);
    return url.toEncoded();
}

bool speaksHttp(const QByteArray &proxy)
{
    const qsizetype separator = proxy.indexOf("://");
    if (separator < 0)
        return !proxy.isEmpty(); // libcurl takes a proxy without a scheme for an HTTP proxy
    const QByteArray scheme = proxy.left(separator).toLower();
    return scheme == "http" || scheme == "https";
}

} // namespace PHttpProxyChoice
