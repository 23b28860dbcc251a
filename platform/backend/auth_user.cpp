/*
 * Reads the auth service's user object into PAuthUser and writes it back. Plain text fields become
 * empty strings when missing. The optional timestamps and new email stay unset unless the JSON
 * holds a string, and toJson omits unset keys. A user read by fromJson, written and read again
 * therefore compares equal.
 */
#include "platform/backend/auth_user.h"

#include "platform/errors/exceptions.h"

namespace {
// Missing or non-string values give an empty string, so an absent key and "" cannot be told apart
// here.
QString text(const QJsonObject &json, const char *key)
{
    return json.value(QLatin1String(key)).toString();
}

// Unlike text, only a string value counts; null, a number or a missing key all give nullopt.
std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

void putOptional(QJsonObject &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json.insert(QLatin1String(key), *value);
}
} // namespace

PAuthUser PAuthUser::fromJson(const QJsonObject &json)
{
    const QJsonValue id = json.value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty())
        throw PFormatException(QStringLiteral("The auth user has no id"));
    PAuthUser user;
    user.id = id.toString();
    user.aud = text(json, "aud");
    user.role = text(json, "role");
    user.email = text(json, "email");
    user.phone = text(json, "phone");
    // A value of the wrong type gives an empty object or array rather than an error; only "id" is
    // checked.
    user.appMetadata = json.value(QLatin1String("app_metadata")).toObject();
    user.userMetadata = json.value(QLatin1String("user_metadata")).toObject();
    user.identities = json.value(QLatin1String("identities")).toArray();
    user.createdAt = text(json, "created_at");
    user.updatedAt = text(json, "updated_at");
    user.emailConfirmedAt = optionalText(json, "email_confirmed_at");
    user.confirmationSentAt = optionalText(json, "confirmation_sent_at");
    user.recoverySentAt = optionalText(json, "recovery_sent_at");
    user.newEmail = optionalText(json, "new_email");
    user.lastSignInAt = optionalText(json, "last_sign_in_at");
    return user;
}

QJsonObject PAuthUser::toJson() const
{
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("aud"), aud},
        {QStringLiteral("role"), role},
        {QStringLiteral("email"), email},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("app_metadata"), appMetadata},
        {QStringLiteral("user_metadata"), userMetadata},
        {QStringLiteral("identities"), identities},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
    };
    putOptional(json, "email_confirmed_at", emailConfirmedAt);
    putOptional(json, "confirmation_sent_at", confirmationSentAt);
    putOptional(json, "recovery_sent_at", recoverySentAt);
    putOptional(json, "new_email", newEmail);
    putOptional(json, "last_sign_in_at", lastSignInAt);
    return json;
}
