/*
 * Reads the recovery token out of a reset link and recognises a password update the backend
 * refused because the new password equals the old one.
 */
#include "app/features/authentication/domain/password_reset_rules.h"

#include "platform/errors/exceptions.h"

#include <QUrlQuery>

std::optional<QString> passwordRecoveryTokenHashFromUri(const QUrl &location)
{
    const QUrlQuery query(location);
    // A missing "type" and any other value both give none; the comparison is case-sensitive, so
    // "Recovery" fails.
    if (!query.hasQueryItem(QStringLiteral("type"))
        || query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded) != QLatin1String("recovery"))
        return std::nullopt;
    // Percent escapes are decoded before trimming; a missing token_hash reads as empty and so
    // gives none.
    const QString tokenHash = query.queryItemValue(QStringLiteral("token_hash"), QUrl::FullyDecoded).trimmed();
    if (tokenHash.isEmpty())
        return std::nullopt;
    return tokenHash;
}

bool isReusedPasswordUpdateError(const std::exception_ptr &error)
{
    const PAuthException *auth = PErrors::as<PAuthException>(error);
    if (!auth)
        return false;
    if (auth->code() == QLatin1String("same_password"))
        return true;
    // Lower-casing once lets every substring check below match any letter case.
    const QString message = auth->message().toLower();
    return message.contains(QLatin1String("new password")) && message.contains(QLatin1String("old password"))
           && (message.contains(QLatin1String("different")) || message.contains(QLatin1String("same")));
}
