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
    // The hash of a mailed code that its links carry: a keyed SHA-224 of the address and the code, kept apart
    // by a line break (which neither holds), so no other pair of address and code gives it, and nobody
    // without the key can work it out from an address and a guessed code.
    static QString codeHash(const QByteArray& key, const QString& email, const QString& code);
    // Keyed SHA-256 (hex).
    static QString hmacSha256Hex(const QByteArray& key, const QByteArray& message);
    // base64url (no padding) of SHA-256 of the verifier: the s256 code challenge.
    static QString s256Challenge(const QString& verifier);
    static bool isValidEmail(const QString& email);
};
