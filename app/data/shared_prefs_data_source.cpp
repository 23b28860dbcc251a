/*
 * Caches the preferences plug-in's whole store in a QVariantMap and serves typed reads from it.
 * initialize must finish first: stored and write throw PStateError until m_loaded is set. A write
 * changes the map first and then awaits the plug-in, so a failed plug-in write leaves memory ahead
 * of the store.
 */
#include "app/data/shared_prefs_data_source.h"

#include "platform/errors/exceptions.h"
#include "platform/plugins/plugins.h"

namespace {

QString typeNameOf(const QVariant &value)
{
    // Names the stored type for castError's message, e.g. a stored bool read as text gives "type
    // 'bool' is not a subtype of type 'String?' in type cast".
    switch (value.typeId()) {
    case QMetaType::QString:
        return QStringLiteral("String");
    case QMetaType::Bool:
        return QStringLiteral("bool");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QStringLiteral("int");
    case QMetaType::Double:
        return QStringLiteral("double");
    case QMetaType::QStringList:
        return QStringLiteral("List<String>");
    default:
        // Other types use Qt's own type name.
        return QString::fromLatin1(value.typeName());
    }
}

PTypeError castError(const QVariant &value, const QString &wanted)
{
    return PTypeError(QStringLiteral("type '%1' is not a subtype of type '%2' in type cast").arg(typeNameOf(value), wanted));
}

} // namespace

PSharedPrefsDataSource::PSharedPrefsDataSource(std::shared_ptr<PPreferencesPlugin> preferences)
    : m_preferences(std::move(preferences))
{
}

QCoro::Task<void> PSharedPrefsDataSource::initialize(ParlivoLoggerPtr logger)
{
    // m_loaded is set only after getAll returns, so a failed load leaves the source uninitialized
    // and initialize can be called again.
    if (m_loaded)
        throw PStateError(QStringLiteral("PSharedPrefsDataSource is already initialized"));
    m_logger = std::move(logger);
    if (m_logger)
        m_logger->d(QStringLiteral("PSharedPrefsDataSource.initialize: loading preferences"));
    // The registry is asked only when no plug-in was injected, and the pointer is kept for later
    // writes.
    if (!m_preferences)
        m_preferences = PPluginRegistry::instance().get<PPreferencesPlugin>();
    const auto preferences = m_preferences;
    m_values = co_await preferences->getAll();
    m_loaded = true;
    if (m_logger)
        m_logger->d(QStringLiteral("PSharedPrefsDataSource.initialize: %1 preferences loaded").arg(m_values.size()));
}

const QVariant *PSharedPrefsDataSource::stored(const QString &key) const
{
    if (!m_loaded)
        throw PStateError(QStringLiteral("PSharedPrefsDataSource is not initialized"));
    const auto it = m_values.constFind(key);
    // The pointer refers into m_values and is valid only until a write changes the map.
    return it == m_values.constEnd() ? nullptr : &it.value();
}

std::optional<QString> PSharedPrefsDataSource::getString(const QString &key) const
{
    const QVariant *value = stored(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QString)
        throw castError(*value, QStringLiteral("String?"));
    return value->toString();
}

std::optional<qint64> PSharedPrefsDataSource::getInt(const QString &key) const
{
    const QVariant *value = stored(key);
    if (!value)
        return std::nullopt;
    switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        // ULongLong is rejected, so every value returned fits qint64.
        return value->toLongLong();
    default:
        throw castError(*value, QStringLiteral("int?"));
    }
}

QCoro::Task<void> PSharedPrefsDataSource::setString(QString key, QString value)
{
    return write(std::move(key), QVariant(std::move(value)));
}

QCoro::Task<void> PSharedPrefsDataSource::setInt(QString key, qint64 value)
{
    return write(std::move(key), QVariant::fromValue(value));
}

QCoro::Task<void> PSharedPrefsDataSource::write(QString key, QVariant value)
{
    if (!m_loaded)
        throw PStateError(QStringLiteral("PSharedPrefsDataSource is not initialized"));
    // The map is updated before the await, so a read right after the call sees the new value while
    // the plug-in write is still pending.
    m_values.insert(key, value);
    const auto preferences = m_preferences;
    co_await preferences->setValue(key, value);
}
