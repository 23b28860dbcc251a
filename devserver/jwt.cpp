/*
 * Signs and checks compact HS256 JSON Web Tokens. Header and claims are serialized,
 * base64url-encoded without padding, and joined with a dot; the signature is the HMAC-SHA256 of
 * that text with the secret, encoded the same way. verify checks in a fixed order: three parts,
 * decodable segments, a JSON header naming HS256, JSON claims, the signature, then exp. It stops
 * at the first failure, and the status stays Malformed unless the signature or the expiry failed.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace {

constexpr auto base64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray signature(const QByteArray& signingInput, const QByteArray& secret)
{
    return QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256).toBase64(base64Options);
}

// Visits every byte wherever the first difference lies, so the time taken depends only on the
// length.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<QByteArray> decodeSegment(const QByteArray& segment)
{
    // AbortOnBase64DecodingErrors makes a character outside the base64url alphabet fail the decode
    // instead of being skipped.
    auto result = QByteArray::fromBase64Encoding(segment, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

}

QString PJwt::sign(const QJsonObject& claims, const QByteArray& secret)
{
    const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(base64Options);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64Options);
    const QByteArray input = header + '.' + payload;
    return QString::fromLatin1(input + '.' + signature(input, secret));
}

PJwt::Verification PJwt::verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds)
{
    Verification result;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) {
        result.error = QStringLiteral("Expected 3 parts in JWT; got %1").arg(parts.size());
        return result;
    }
    const auto header = decodeSegment(parts[0]);
    const auto payload = decodeSegment(parts[1]);
    if (!header || !payload) {
        result.error = QStringLiteral("JWT cannot be decoded");
        return result;
    }
    QJsonParseError headerError;
    const QJsonDocument headerDocument = QJsonDocument::fromJson(*header, &headerError);
    if (headerError.error != QJsonParseError::NoError || !headerDocument.isObject()) {
        result.error = QStringLiteral("JWT header is not a JSON object");
        return result;
    }
    if (headerDocument.object().value(QLatin1String("alg")).toString() != QLatin1String("HS256")) {
        result.error = QStringLiteral("JWT algorithm is not supported");
        return result;
    }
    QJsonParseError payloadError;
    const QJsonDocument payloadDocument = QJsonDocument::fromJson(*payload, &payloadError);
    if (payloadError.error != QJsonParseError::NoError || !payloadDocument.isObject()) {
        result.error = QStringLiteral("JWT claims are not a JSON object");
        return result;
    }
    // The signature is recomputed over the segments exactly as received, so any change to them
    // breaks the match.
    if (!equalInConstantTime(signature(parts[0] + '.' + parts[1], secret), parts[2])) {
        result.status = Status::BadSignature;
        result.error = QStringLiteral("JWSInvalidSignature");
        return result;
    }
    result.claims = payloadDocument.object();
    // claimsJson is a compact re-serialization of the parsed claims, not the decoded bytes as
    // sent.
    result.claimsJson = QJsonDocument(result.claims).toJson(QJsonDocument::Compact);
    const QJsonValue exp = result.claims.value(QLatin1String("exp"));
    // A missing or null exp means the token never expires.
    if (!exp.isUndefined() && !exp.isNull()) {
        if (!exp.isDouble()) {
            result.status = Status::Malformed;
            result.error = QStringLiteral("JWT \"exp\" claim is not a number");
            return result;
        }
        // exp equal to nowSeconds already counts as expired: exp 1000 at now 1000 gives Expired.
        if (exp.toDouble() <= double(nowSeconds)) {
            result.status = Status::Expired;
            result.error = QStringLiteral("JWT expired");
            return result;
        }
    }
    result.status = Status::Valid;
    return result;
}
