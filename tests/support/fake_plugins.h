#pragma once

#include "platform/plugins/plugins.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// In-memory stand-ins for the host's plug-ins, for tests.

// The keychain: values in a map. Failures can be switched on to play an unusable keychain.
class PFakeSecureStoragePlugin : public PSecureStoragePlugin
{
    Q_OBJECT
public:
    using PSecureStoragePlugin::PSecureStoragePlugin;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Direct access for set-up and checks (no call is recorded).
    QHash<QString, QString> values;
    void set(const QString &key, const QString &value) { values.insert(key, value); }
    std::optional<QString> value(const QString &key) const;
    bool contains(const QString &key) const { return values.contains(key); }

    // Every call, as "read:<key>", "write:<key>", "remove:<key>", in order.
    QStringList calls;
    // When set, reads, writes and removals fail with PGeneralException.
    bool failReads = false;
    bool failWrites = false;
};

// Key-value preferences with their types, in memory.
class PFakePreferencesPlugin : public PPreferencesPlugin
{
    Q_OBJECT
public:
    using PPreferencesPlugin::PPreferencesPlugin;

    QCoro::Task<QVariantMap> getAll() override;
    QCoro::Task<void> setValue(QString key, QVariant value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> clear() override;

    QVariantMap values;
    int getAllCalls = 0;
    // When set, getAll (failLoad) or the writes (failWrites) fail with PGeneralException.
    bool failLoad = false;
    bool failWrites = false;
};

// Deep links handed over by hand.
class PFakeDeepLinkPlugin : public PDeepLinkPlugin
{
    Q_OBJECT
public:
    using PDeepLinkPlugin::PDeepLinkPlugin;

    std::optional<QString> initialLink() const override { return m_initial; }
    std::optional<QString> latestLink() const override { return m_latest; }
    void handleLink(const QString &link) override;

    void setInitialLink(const QString &link) { m_initial = link; m_latest = link; }

private:
    std::optional<QString> m_initial;
    std::optional<QString> m_latest;
};
