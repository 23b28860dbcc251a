/*
 * Loads or creates, in the data directory, the JWT secret and a long-lived token with role anon
 * signed by it. A secret shorter than 32 bytes is replaced by a fresh random one. The anon key
 * file is deleted at the same time, so no token signed with the old secret survives. An anon key
 * that fails verification or lacks role anon is regenerated with a ten-year expiry.
 */
#include "key_store.h"

#include "jwt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

bool writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(content);
    if (!file.setPermissions(permissions) || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QByteArray randomHex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    // Fills bytes / 4 32-bit words; for 32 bytes that covers all of them, which become 64 hex
    // characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return data.toHex();
}

}

bool PKeyStore::load(const QString& dataDir, QString* error)
{
    const QDir dir(dataDir);
    QFile secretFile(dir.filePath(QStringLiteral("jwt_secret")));
    if (secretFile.exists()) {
        if (!secretFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(secretFile.fileName());
            return false;
        }
        m_jwtSecret = secretFile.readAll().trimmed();
    }
    // A missing or short secret file ends here, and the fresh secret is written readable by the
    // owner only.
    if (m_jwtSecret.size() < 32) {
        m_jwtSecret = randomHex(32);
        if (!writeFile(secretFile.fileName(), m_jwtSecret + '\n', QFileDevice::ReadOwner | QFileDevice::WriteOwner, error))
            return false;
        QFile::remove(dir.filePath(QStringLiteral("anon_key")));
    }

    QFile keyFile(dir.filePath(QStringLiteral("anon_key")));
    // A key file that cannot be opened is treated like a missing one and regenerated.
    if (keyFile.exists() && keyFile.open(QIODevice::ReadOnly)) {
        const QByteArray key = keyFile.readAll().trimmed();
        const auto check = PJwt::verify(key, m_jwtSecret, QDateTime::currentSecsSinceEpoch());
        if (check.status == PJwt::Status::Valid && check.claims.value(QLatin1String("role")).toString() == QLatin1String("anon"))
            m_anonKey = QString::fromLatin1(key);
    }
    if (m_anonKey.isEmpty()) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QJsonObject claims{{QStringLiteral("iss"), QStringLiteral("parlivo-devserver")},
                           {QStringLiteral("role"), QStringLiteral("anon")},
                           {QStringLiteral("iat"), double(now)},
                           {QStringLiteral("exp"), double(now + 10LL * 365 * 24 * 3600)}};
        m_anonKey = PJwt::sign(claims, m_jwtSecret);
        if (!writeFile(keyFile.fileName(), m_anonKey.toLatin1() + '\n',
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, error))
            return false;
    }
    return true;
}

// Derives a separate 32-byte key for each purpose from the JWT secret with HMAC-SHA256, so other
// uses never sign with the secret itself. The same purpose gives the same key for as long as the
// secret is unchanged.
QByteArray PKeyStore::derivedKey(const QByteArray& purpose) const
{
    return QMessageAuthenticationCode::hash("parlivo-devserver:" + purpose, m_jwtSecret, QCryptographicHash::Sha256);
}
