#pragma once

#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

// Rules of the password reset flow that do not depend on a screen.

// The recovery token hash of a reset link: when the query parameter "type" is exactly "recovery",
// the parameter "token_hash" without surrounding blanks, if that is not empty; none otherwise.
std::optional<QString> passwordRecoveryTokenHashFromUri(const QUrl &location);

// Whether a failed password update failed because the new password equals the old one: an auth
// error of the backend client with the code "same_password", or whose message (in any letter case)
// mentions "new password" and "old password" and also "different" or "same".
bool isReusedPasswordUpdateError(const std::exception_ptr &error);
