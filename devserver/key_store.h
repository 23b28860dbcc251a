#pragma once

#include <QByteArray>
#include <QString>

// The signing secret and the anonymous client key of one data folder. Both are generated on first use and
// kept in the folder (jwt_secret readable by its owner only, anon_key for the build and the tests).
class PKeyStore
{
public:
    // Reads or creates DIR/jwt_secret and DIR/anon_key. Returns false with a message on failure.
    bool load(const QString& dataDir, QString* error);

    const QByteArray& jwtSecret() const { return m_jwtSecret; }
    const QString& anonKey() const { return m_anonKey; }
    // A key of its own for each purpose (mailed codes, guest addresses, refresh tokens), derived from the
    // folder's secret: what one purpose reveals tells nothing about another, and nothing about the secret.
    QByteArray derivedKey(const QByteArray& purpose) const;

private:
    QByteArray m_jwtSecret;
    QString m_anonKey;
};
