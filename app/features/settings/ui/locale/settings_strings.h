#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the settings area and of the account operations it starts by e-mail (e-mail change and
// account deletion).
class PSettingsStrings : public PTranslatableMixin<PSettingsStrings>
{
public:
    enum class Key {
        changeEmailAddress,
        deleteAccount,
        deleteAccountConfirmMessage,
        deleteAccountError,
        deleteAccountSuccess,
        emailChangeEnterNewEmailMessage,
        emailChangeFailed,
        emailChangeInvalidToken,
        emailChangeSuccess,
        emailChangeVerificationSent,
        newEmailAddress,
        verifyAccountDeletion,
    };
    using enum Key;

    static constexpr QStringView tableName = u"PSettingsStrings";
    static const QList<PStringTableRow> &rows();
};
