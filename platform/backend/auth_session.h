#pragma once

#include "platform/backend/auth_user.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

// A signed-in session of the auth service.
struct PAuthSession
{
    QString accessToken;
    QString tokenType = QStringLiteral("bearer");
    QString refreshToken;
    qint64 expiresIn = 0;             // seconds, as the service gave it
    std::optional<qint64> expiresAt;  // Unix seconds; none: the session never counts as expired
    std::optional<QString> providerToken;
    std::optional<QString> providerRefreshToken;
    PAuthUser user;

    // Reads the service's session JSON (and the stored form written by toJson). The expiry is
    // "expires_at", else the access token's "exp" claim, else nowSecs + "expires_in".
    // Fails with PFormatException without an access token or user.
    static PAuthSession fromJson(const QJsonObject &json, qint64 nowSecs);
    QJsonObject toJson() const;

    // Expired when it has an expiry that is less than marginFor(margin) ahead of now (or already past).
    bool isExpired(qint64 nowMs, std::chrono::milliseconds margin = std::chrono::seconds(30)) const;
    // The margin before the expiry in which the session counts as expired (and is refreshed):
    // `margin`, but at most half the token's lifetime (expires_in) when that is known. A short-lived
    // token thus counts as valid for the first half of its life, and is renewed half-way through it
    // rather than the moment it arrives.
    std::chrono::milliseconds marginFor(std::chrono::milliseconds margin) const;

    // The claims of a JWT's payload, or nullopt when the token is not a readable JWT.
    static std::optional<QJsonObject> jwtClaims(const QString &token);

    bool operator==(const PAuthSession &other) const = default;
};
