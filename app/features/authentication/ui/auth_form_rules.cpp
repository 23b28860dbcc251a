/*
 * Checks the account form fields: each rule tests its conditions in order and returns the key of
 * the first that fails, and text() turns such a key into its translated message.
 */
#include "app/features/authentication/ui/auth_form_rules.h"

std::optional<PAuthFormRules::Key> PAuthFormRules::email(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return PAuthenticationStrings::enterYourEmail;
    // Only the presence of '@' counts, so "a@" and "@b" both pass.
    if (!trimmed.contains(QLatin1Char('@')))
        return PAuthenticationStrings::enterValidEmail;
    return std::nullopt;
}

std::optional<PAuthFormRules::Key> PAuthFormRules::loginPassword(const QString &value)
{
    if (value.isEmpty())
        return PAuthenticationStrings::enterYourPassword;
    return std::nullopt;
}

std::optional<PAuthFormRules::Key> PAuthFormRules::name(const QString &value)
{
    if (value.trimmed().isEmpty())
        return PAuthenticationStrings::enterYourName;
    return std::nullopt;
}

std::optional<PAuthFormRules::Key> PAuthFormRules::newPassword(const QString &value)
{
    if (value.isEmpty())
        return PAuthenticationStrings::enterPassword;
    // size() counts UTF-16 units, so a character outside the basic plane counts as two toward the
    // minimum.
    if (value.size() < minimumPasswordLength)
        return PAuthenticationStrings::passwordMinLength;
    return std::nullopt;
}

std::optional<PAuthFormRules::Key> PAuthFormRules::confirmation(const QString &value, const QString &password)
{
    // An empty confirmation matches an empty password and passes here; newPassword reports the
    // empty password instead.
    if (value != password)
        return PAuthenticationStrings::passwordsDoNotMatch;
    return std::nullopt;
}

std::optional<PAuthFormRules::Key> PAuthFormRules::resetConfirmation(const QString &value, const QString &password)
{
    if (value.isEmpty())
        return PAuthenticationStrings::confirmPassword;
    if (value != password)
        return PAuthenticationStrings::passwordsDoNotMatch;
    return std::nullopt;
}

std::optional<QString> PAuthFormRules::text(const std::optional<Key> &key, const QObject *context)
{
    // A valid value carries no key and yields none, so a rule's result can be passed straight in.
    if (!key)
        return std::nullopt;
    return PAuthenticationStrings::tr(*key, context);
}
