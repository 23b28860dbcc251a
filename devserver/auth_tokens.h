#pragma once

#include <QByteArray>
#include <QString>

// Random secrets and digests used by the auth service and the account functions.
class PAuthTokens
{
public:
    // base64url (no padding) of the given number of random bytes.
    static QString randomToken(int bytes = 32);
    // Six random decimal digits.
    static QString otp();
    static QString sha256Hex(const QString& text);
    static QString sha224Hex(const QString& text);
    // base64url (no padding) of SHA-256 of the verifier: the s256 code challenge.
    static QString s256Challenge(const QString& verifier);
    static bool isValidEmail(const QString& email);
};
