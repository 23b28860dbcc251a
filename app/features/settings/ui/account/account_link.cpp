/*
 * Reads the one-time token from the location's query; a missing or whitespace-only value gives
 * none, and any other value is returned untrimmed.
 */
#include "app/features/settings/ui/account/account_link.h"

#include <QUrlQuery>

std::optional<QString> accountLinkToken(const QUrl &location)
{
    const QUrlQuery query(location);
    const QString key = QStringLiteral("token");
    if (!query.hasQueryItem(key))
        return std::nullopt;
    const QString token = query.queryItemValue(key, QUrl::FullyDecoded);
    if (token.trimmed().isEmpty())
        return std::nullopt;
    return token;
}
