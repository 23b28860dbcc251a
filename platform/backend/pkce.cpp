/*
 * Builds the PKCE pair: a verifier drawn from the system generator and its SHA-256 challenge, both
 * base64url-encoded without padding.
 */
#include "platform/backend/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

QString PPkce::generateVerifier()
{
    QByteArray bytes(56, Qt::Uninitialized);
    QRandomGenerator *generator = QRandomGenerator::system();
    for (char &byte : bytes)
        byte = static_cast<char>(generator->bounded(256));
    // 56 bytes encode to 75 characters: 18 groups of 3 bytes give 72, and the last 2 bytes give 3
    // more.
    return QString::fromLatin1(bytes.toBase64(base64Url));
}

QString PPkce::challengeFor(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(base64Url));
}
