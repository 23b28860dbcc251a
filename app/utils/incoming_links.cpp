/*
 * Decides whether a link handed to the application from outside is accepted, and whether it
 * carries credentials. A link of the application's own scheme is always accepted; an http or https
 * link is accepted only when sameOrigin matches it against one of the configured origins by
 * scheme, host and effective port. carriesSessionTokens and carriesAuthCode both use linkHasKey,
 * which looks for the named keys in the query, in the whole fragment, and in the text after a '?'
 * inside the fragment.
 */
#include "app/utils/incoming_links.h"

#include "app/app_config.h"

#include <QUrlQuery>

#include <algorithm>
#include <initializer_list>

namespace {

int portOf(const QUrl &url)
{
    return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // A link with an empty host never matches, even an origin whose host is empty too; hosts
    // compare case-insensitively.
    return a.scheme().toLower() == b.scheme().toLower() && !a.host().isEmpty()
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

bool hasKey(const QString &encoded, std::initializer_list<QLatin1String> keys)
{
    for (const auto &[key, value] : QUrlQuery(encoded).queryItems(QUrl::FullyDecoded)) {
        Q_UNUSED(value);
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            return true;
    }
    return false;
}

bool linkHasKey(const QUrl &link, std::initializer_list<QLatin1String> keys)
{
    const QString fragment = link.fragment(QUrl::FullyEncoded);
    // For a fragment route such as "#/login?access_token=x", parsing the whole fragment yields the
    // key "/login?access_token", so the text after the first '?' is parsed on its own as well.
    const qsizetype question = fragment.indexOf(QLatin1Char('?'));
    return hasKey(link.query(QUrl::FullyEncoded), keys) || hasKey(fragment, keys)
           || (question >= 0 && hasKey(fragment.mid(question + 1), keys));
}

} // namespace

QList<QUrl> configuredLinkOrigins(const QUrl &backendUrl)
{
    QList<QUrl> origins{QUrl(QString::fromUtf8(ParlivoConfig::webPortalUrl))};
    origins.append(backendUrl.isEmpty() ? QUrl(QString::fromUtf8(ParlivoConfig::backendUrl)) : backendUrl);
    return origins;
}

bool isAcceptedIncomingLink(const QUrl &link, const QList<QUrl> &webOrigins)
{
    if (!link.isValid())
        return false;
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("parlivo"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    for (const QUrl &origin : webOrigins) {
        if (origin.isValid() && sameOrigin(link, origin))
            return true;
    }
    return false;
}

bool carriesSessionTokens(const QUrl &link)
{
    return linkHasKey(link, {QLatin1String("access_token"), QLatin1String("refresh_token")});
}

bool carriesAuthCode(const QUrl &link)
{
    return linkHasKey(link, {QLatin1String("code")});
}
