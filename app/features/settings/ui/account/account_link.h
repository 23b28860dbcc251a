#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The one-time token of an account link (e-mail change, account deletion): the query parameter
// "token" of the location, when it is not empty after trimming; passed on as it stands.
std::optional<QString> accountLinkToken(const QUrl &location);
