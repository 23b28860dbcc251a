/*
 * In-memory keychain, preferences and deep-link fakes. The keychain logs every call before its
 * failure switch can throw, the preferences count loads and fail by switch, and deep links keep
 * the first and the latest link handed in.
 */
#include "tests/support/fake_plugins.h"

#include "platform/errors/exceptions.h"

std::optional<QString> PFakeSecureStoragePlugin::value(const QString &key) const
{
    // The key is checked first, so a key stored with an empty string still reads as present rather
    // than nullopt.
    if (!values.contains(key))
        return std::nullopt;
    return values.value(key);
}

QCoro::Task<std::optional<QString>> PFakeSecureStoragePlugin::read(QString key)
{
    // This is recorded before the failure switch is checked, so a failed read still shows in
    // calls.
    calls.append(QStringLiteral("read:") + key);
    if (failReads)
        throw PGeneralException(QStringLiteral("The keychain cannot be read"));
    co_return value(key);
}

QCoro::Task<void> PFakeSecureStoragePlugin::write(QString key, QString value)
{
    calls.append(QStringLiteral("write:") + key);
    if (failWrites)
        throw PGeneralException(QStringLiteral("The keychain cannot be written"));
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> PFakeSecureStoragePlugin::remove(QString key)
{
    calls.append(QStringLiteral("remove:") + key);
    // Removal fails under failWrites, as writes do, rather than under a switch of its own.
    if (failWrites)
        throw PGeneralException(QStringLiteral("The keychain cannot be written"));
    values.remove(key);
    co_return;
}

QCoro::Task<QVariantMap> PFakePreferencesPlugin::getAll()
{
    // The load is counted even when it then fails.
    ++getAllCalls;
    if (failLoad)
        throw PGeneralException(QStringLiteral("The preferences cannot be loaded"));
    // A copy: QCoro moves from a co_returned lvalue.
    co_return QVariantMap(values);
}

QCoro::Task<void> PFakePreferencesPlugin::setValue(QString key, QVariant value)
{
    if (failWrites)
        throw PGeneralException(QStringLiteral("The preferences cannot be written"));
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> PFakePreferencesPlugin::remove(QString key)
{
    if (failWrites)
        throw PGeneralException(QStringLiteral("The preferences cannot be written"));
    values.remove(key);
    co_return;
}

QCoro::Task<void> PFakePreferencesPlugin::clear()
{
    if (failWrites)
        throw PGeneralException(QStringLiteral("The preferences cannot be written"));
    values.clear();
    co_return;
}

void PFakeDeepLinkPlugin::handleLink(const QString &link)
{
    // Only the first link becomes the initial one, unless setInitialLink set it earlier. Every
    // link replaces the latest one and is signalled.
    if (!m_initial)
        m_initial = link;
    m_latest = link;
    Q_EMIT linkReceived(link);
}
