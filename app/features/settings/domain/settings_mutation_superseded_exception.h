#pragma once

#include "platform/errors/exceptions.h"

// A settings write whose session (the signed-in user and auth state it was requested under) is no
// longer current: it was not applied. Never reported; callers show their own error.
class PSettingsMutationSupersededException : public PException
{
public:
    PSettingsMutationSupersededException();
    QString typeName() const override { return QStringLiteral("SettingsMutationSupersededException"); }
    // The bare message, without the type name.
    QString toText() const override { return message(); }

    static constexpr const char *text = "The settings session changed before the update finished.";
};
