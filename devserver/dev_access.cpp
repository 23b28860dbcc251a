/*
 * Decides whether a /_dev request may pass: a peer that is not loopback gets 403, a missing or
 * wrong dev key gets 401, and only then the answer is empty.
 */
#include "dev_access.h"

#include <QCryptographicHash>
#include <QJsonObject>

namespace PDevAccess {

std::optional<PServerResponse> refusal(const PServerRequest& request, const PServiceConfig& config)
{
    if (!request.peerAddress.isLoopback())
        return PServerResponse::json(403, QJsonObject{{QStringLiteral("message"), QStringLiteral("loopback only")}});
    const QByteArray authorization = request.header("authorization");
    // The scheme is matched without regard to case, so "bearer" and "Bearer" both work; any other
    // header gives an empty key, and an empty configured key lets nothing pass.
    const QByteArray given = authorization.left(7).toLower() == "bearer " ? authorization.mid(7).trimmed() : QByteArray();
    // Compared as hashes, so the time taken tells nothing about the key.
    const bool matches = !config.devKey.isEmpty()
        && QCryptographicHash::hash(given, QCryptographicHash::Sha256) == QCryptographicHash::hash(config.devKey, QCryptographicHash::Sha256);
    if (!matches)
        return PServerResponse::json(401, QJsonObject{{QStringLiteral("message"),
                                                       QStringLiteral("send the dev key printed at start as bearer token")}});
    return std::nullopt;
}

}
