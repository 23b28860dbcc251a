#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// HS256 JSON Web Tokens: signing and checking with the server's secret.
class PJwt
{
public:
    enum class Status { Valid, Malformed, BadSignature, Expired };

    struct Verification
    {
        Status status = Status::Malformed;
        QJsonObject claims;
        QByteArray claimsJson;
        QString error;
    };

    static QString sign(const QJsonObject& claims, const QByteArray& secret);
    // Checks the form, the algorithm (HS256 only), the signature and "exp" against nowSeconds.
    static Verification verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds);
};
