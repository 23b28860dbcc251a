/*
 * Turns the auth service's session JSON into a PAuthSession and back, and decides when a session
 * counts as expired. fromJson takes the expiry from "expires_at", then from the access token's
 * "exp" claim (read by jwtClaims), then from nowSecs plus "expires_in", reading each through
 * wholeSeconds. isExpired compares that expiry in milliseconds with now, using the margin that
 * marginFor caps at half the token's lifetime.
 */
#include "platform/backend/auth_session.h"

#include "platform/errors/exceptions.h"

#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Gives whole seconds from a JSON number, or nullopt for anything that is not a finite number from
// 0 to 1e15; a fraction is cut off, so 3600.9 gives 3600. The 1e15 bound keeps the later
// seconds-to-milliseconds product (at most 1e18) inside qint64.
std::optional<qint64> wholeSeconds(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number > 1.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}
} // namespace

std::optional<QJsonObject> PAuthSession::jwtClaims(const QString &token)
{
    // A JWT has three dot-separated parts, and only the middle one, the payload, is read.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // The payload is base64url without padding; with AbortOnBase64DecodingErrors a bad character
    // makes the result fail rather than give partial bytes.
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                                                            | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

PAuthSession PAuthSession::fromJson(const QJsonObject &json, qint64 nowSecs)
{
    const QJsonValue accessToken = json.value(QLatin1String("access_token"));
    if (!accessToken.isString() || accessToken.toString().isEmpty())
        throw PFormatException(QStringLiteral("The session has no access token"));
    const QJsonValue user = json.value(QLatin1String("user"));
    if (!user.isObject())
        throw PFormatException(QStringLiteral("The session has no user"));

    PAuthSession session;
    session.accessToken = accessToken.toString();
    // A missing or empty "token_type" keeps the default "bearer".
    const QString tokenType = json.value(QLatin1String("token_type")).toString();
    if (!tokenType.isEmpty())
        session.tokenType = tokenType;
    session.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    session.expiresIn = wholeSeconds(json.value(QLatin1String("expires_in"))).value_or(0);
    session.expiresAt = wholeSeconds(json.value(QLatin1String("expires_at")));
    // Example: with no "expires_at", no "exp" claim, "expires_in" 3600 and nowSecs 1000, expiresAt
    // is 4600. If expires_in is also 0, the session has no expiry.
    if (!session.expiresAt) {
        if (const auto claims = jwtClaims(session.accessToken))
            session.expiresAt = wholeSeconds(claims->value(QLatin1String("exp")));
    }
    if (!session.expiresAt && session.expiresIn > 0)
        session.expiresAt = nowSecs + session.expiresIn;
    const QJsonValue providerToken = json.value(QLatin1String("provider_token"));
    if (providerToken.isString())
        session.providerToken = providerToken.toString();
    const QJsonValue providerRefreshToken = json.value(QLatin1String("provider_refresh_token"));
    if (providerRefreshToken.isString())
        session.providerRefreshToken = providerRefreshToken.toString();
    session.user = PAuthUser::fromJson(user.toObject());
    return session;
}

QJsonObject PAuthSession::toJson() const
{
    QJsonObject json{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("user"), user.toJson()},
    };
    // Unset keys are left out, so a stored session read back by fromJson keeps its expiry and its
    // absent provider tokens.
    if (expiresAt)
        json.insert(QStringLiteral("expires_at"), *expiresAt);
    if (providerToken)
        json.insert(QStringLiteral("provider_token"), *providerToken);
    if (providerRefreshToken)
        json.insert(QStringLiteral("provider_refresh_token"), *providerRefreshToken);
    return json;
}

bool PAuthSession::isExpired(qint64 nowMs, std::chrono::milliseconds margin) const
{
    if (!expiresAt)
        return false;
    // Example: expiresAt 1000 s is 1,000,000 ms; at nowMs 980,000 with a 30 s margin, 20,000 <
    // 30,000, so the session counts as expired.
    const qint64 expiresAtMs = *expiresAt * 1000;
    return expiresAtMs - nowMs < marginFor(margin).count();
}

std::chrono::milliseconds PAuthSession::marginFor(std::chrono::milliseconds margin) const
{
    if (expiresIn <= 0)
        return margin;
    // expiresIn seconds times 500 is half the lifetime in milliseconds; above max/500 the product
    // would overflow, so it saturates instead. Example: expires_in 40 with a 30 s margin gives
    // min(30,000, 20,000), so 20 s.
    const qint64 halfLifeMs = expiresIn > std::numeric_limits<qint64>::max() / 500 ? std::numeric_limits<qint64>::max()
                                                                                   : expiresIn * 500;
    return std::min(margin, std::chrono::milliseconds(halfLifeMs));
}
