#pragma once

#include "platform/plugins/plugins.h"

#include <QHash>

#include <chrono>
#include <memory>

// Secure storage in the system keychain (QtKeychain). Secrets never go to a plain file: when the
// keychain cannot be used (no keychain service, access denied, no answer within the time-out) a
// warning is logged once and the values are kept in memory for this run only. A removal is always
// asked of the keychain, so what was removed in this run is not read back at the next start.
class PHostSecureStoragePlugin : public PSecureStoragePlugin
{
    Q_OBJECT
public:
    // What the plug-in asks of the keychain; tests give their own.
    class Keychain
    {
    public:
        enum class Status { Done, NotFound, Failed };
        struct Result
        {
            Status status = Status::Failed;
            QString value; // the secret read
            QString error; // why it failed
        };

        virtual ~Keychain();
        virtual QCoro::Task<Result> read(QString key) = 0;
        virtual QCoro::Task<Result> write(QString key, QString value) = 0;
        virtual QCoro::Task<Result> remove(QString key) = 0;
    };

    static constexpr const char *serviceName = "Parlivo";
    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    // The keychain entries of the given service, through QtKeychain.
    static std::unique_ptr<Keychain> systemKeychain(const QString &service = QString::fromLatin1(serviceName));

    PHostSecureStoragePlugin();
    PHostSecureStoragePlugin(std::unique_ptr<Keychain> keychain, std::chrono::milliseconds timeout,
                             QObject *parent = nullptr);
    ~PHostSecureStoragePlugin() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // False once the keychain failed: from then on values live in memory only.
    bool isKeychainUsable() const { return m_keychainUsable; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    QCoro::Task<Keychain::Result> bounded(QCoro::Task<Keychain::Result> operation);
    void keychainFailed(const QString &error);

    std::unique_ptr<Keychain> m_keychain;
    std::chrono::milliseconds m_timeout;
    bool m_keychainUsable = true;
    QHash<QString, QString> m_memory; // values kept for this run only
};
