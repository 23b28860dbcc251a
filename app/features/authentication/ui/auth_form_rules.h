#pragma once

#include "app/features/authentication/ui/locale/authentication_strings.h"

#include <QString>

#include <optional>

// The field rules of the account forms. Each gives the key of the text shown under the field, or
// nothing when the value is valid. Forms apply them only when submitted, to all fields at once.
class PAuthFormRules
{
public:
    using Key = PAuthenticationStrings::Key;

    PAuthFormRules() = delete;

    // The minimum length of a new password, blanks included.
    static constexpr int minimumPasswordLength = 6;

    // Empty after trimming, then without "@". No other check is made before the address is sent.
    static std::optional<Key> email(const QString &value);
    // Empty (blanks count as text).
    static std::optional<Key> loginPassword(const QString &value);
    // Empty after trimming.
    static std::optional<Key> name(const QString &value);
    // Empty, then shorter than the minimum length (not trimmed).
    static std::optional<Key> newPassword(const QString &value);
    // Registration: differs from the password field's current text.
    static std::optional<Key> confirmation(const QString &value, const QString &password);
    // New password after a reset link: empty, then differs from the new password.
    static std::optional<Key> resetConfirmation(const QString &value, const QString &password);

    // The text of a rule's key in the language of `context`; nothing for a valid value.
    static std::optional<QString> text(const std::optional<Key> &key, const QObject *context);
};
