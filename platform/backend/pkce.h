#pragma once

#include <QString>

// Proof Key for Code Exchange: the verifier kept on this device and the challenge sent with the
// request whose e-mailed link brings the code back.
class PPkce
{
public:
    static constexpr const char *challengeMethod = "s256";

    // base64url (no padding) of 56 random bytes from the system's secure generator: 75 characters.
    static QString generateVerifier();
    // base64url (no padding) of the SHA-256 of the verifier.
    static QString challengeFor(const QString &verifier);
};
