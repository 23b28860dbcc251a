/*
 * Supplies the random secrets and digests of the auth code. randomToken and otp draw from the
 * system generator, the hex helpers hash the UTF-8 form of the text, codeHash and hmacSha256Hex
 * key their digest, and isValidEmail checks the shape of an address; none of them keeps state
 * between calls.
 */
#include "auth_tokens.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

QString PAuthTokens::randomToken(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    // Each byte is drawn from the system source in the range 0 to 255, so 32 bytes come out as 43
    // base64url characters without padding.
    for (char& c : data)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString PAuthTokens::otp()
{
    // bounded(1000000) yields 0 to 999999, padded with zeros to six digits, so 42 becomes
    // "000042".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

QString PAuthTokens::sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString PAuthTokens::sha224Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha224).toHex());
}

QString PAuthTokens::codeHash(const QByteArray& key, const QString& email, const QString& code)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash((email + QLatin1Char('\n') + code).toUtf8(), key, QCryptographicHash::Sha224).toHex());
}

QString PAuthTokens::hmacSha256Hex(const QByteArray& key, const QByteArray& message)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex());
}

QString PAuthTokens::s256Challenge(const QString& verifier)
{
    // Base64url of the raw 32-byte digest, not of its hex form, which gives 43 characters.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool PAuthTokens::isValidEmail(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)+$"));
    // The domain needs at least one dot, and each label is 1 to 63 characters, so "a@localhost"
    // fails; anything longer than 255 characters is refused before the pattern runs.
    return email.size() <= 255 && pattern.match(email).hasMatch();
}
