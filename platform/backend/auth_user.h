#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The auth service's user. Times are kept as the service's ISO-8601 texts.
struct PAuthUser
{
    QString id;
    QString aud;
    QString role;
    QString email;
    QString phone;
    QJsonObject appMetadata;
    QJsonObject userMetadata;
    QJsonArray identities;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> emailConfirmedAt;
    std::optional<QString> confirmationSentAt;
    std::optional<QString> recoverySentAt;
    std::optional<QString> newEmail;
    std::optional<QString> lastSignInAt;

    // Fails with PFormatException when "id" is not a non-empty text.
    static PAuthUser fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    bool operator==(const PAuthUser &other) const = default;
};
