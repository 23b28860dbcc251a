/*
 * Stores preferences in an INI file through one QSettings object, writing each value as a
 * one-letter type tag, a colon and text, so its type survives the round trip. Each writer encodes,
 * writes and syncs at once, turning a failed sync into an exception. getAll syncs first, then
 * decodes every key and skips, with a warning, each entry that does not decode.
 */
#include "host/plugins/preferences_plugin.h"

#include "platform/errors/exceptions.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

Q_LOGGING_CATEGORY(lcPreferences, "parlivo.host.preferences")

QString PHostPreferencesPlugin::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini");
}

PHostPreferencesPlugin::PHostPreferencesPlugin()
    : PHostPreferencesPlugin(defaultFilePath())
{
}

PHostPreferencesPlugin::PHostPreferencesPlugin(const QString &filePath, QObject *parent)
    : PPreferencesPlugin(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

PHostPreferencesPlugin::~PHostPreferencesPlugin() = default;

QString PHostPreferencesPlugin::filePath() const
{
    return m_settings->fileName();
}

QString PHostPreferencesPlugin::encode(const QVariant &value)
{
    // Every integer kind is widened to qint64 and reads back as a 64-bit integer, so an Int stored
    // as "i:42" does not return as Int; a Float likewise returns as double.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("b:true") : QStringLiteral("b:false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return QStringLiteral("i:") + QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest form that reads back exactly: 0.1 is written "d:0.1", not a long decimal
        // expansion.
        return QStringLiteral("d:") + QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QString:
        return QStringLiteral("s:") + value.toString();
    case QMetaType::QStringList:
        // Compact JSON keeps commas and newlines inside items: ["a,b","c"] is stored as
        // l:["a,b","c"].
        return QStringLiteral("l:")
               + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value.toStringList())).toJson(QJsonDocument::Compact));
    default:
        break;
    }
    throw PArgumentError(QStringLiteral("Preferences hold bool, int, double, String and List<String> values"),
                         QStringLiteral("value"), QString::fromLatin1(value.typeName()));
}

std::optional<QVariant> PHostPreferencesPlugin::decode(const QString &stored)
{
    // The tag is one character followed by ':'; "s:" with nothing after it is valid and decodes to
    // an empty text.
    if (stored.size() < 2 || stored.at(1) != QLatin1Char(':'))
        return std::nullopt;
    const QString payload = stored.mid(2);
    switch (stored.at(0).unicode()) {
    case 'b':
        if (payload == QLatin1String("true"))
            return QVariant(true);
        if (payload == QLatin1String("false"))
            return QVariant(false);
        return std::nullopt;
    case 'i': {
        bool ok = false;
        // A payload with stray text or outside the qint64 range fails to convert, so the entry is
        // unreadable rather than 0.
        const qint64 number = payload.toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant::fromValue(number)) : std::nullopt;
    }
    case 'd': {
        bool ok = false;
        const double number = payload.toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    case 's':
        return QVariant(payload);
    case 'l': {
        const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
        if (!document.isArray())
            return std::nullopt;
        QStringList list;
        for (const QJsonValue &item : document.array()) {
            // One non-text item rejects the whole list rather than being dropped from it.
            if (!item.isString())
                return std::nullopt;
            list.append(item.toString());
        }
        return QVariant(list);
    }
    default:
        return std::nullopt;
    }
}

QCoro::Task<QVariantMap> PHostPreferencesPlugin::getAll()
{
    // Syncing first picks up changes made to the file by another process since the last sync.
    m_settings->sync();
    QVariantMap values;
    for (const QString &key : m_settings->allKeys()) {
        const QVariant raw = m_settings->value(key);
        // Only text entries are decoded; an entry edited by hand in the INI file may read back as
        // another type, such as a list, and then counts as unreadable.
        const auto value = raw.typeId() == QMetaType::QString ? decode(raw.toString()) : std::nullopt;
        if (!value) {
            qCWarning(lcPreferences) << "ignoring the unreadable preference" << key;
            continue;
        }
        values.insert(key, *value);
    }
    co_return values;
}

void PHostPreferencesPlugin::commit()
{
    m_settings->sync();
    // sync reports a failed write only through status(), which is checked here so the caller sees
    // it as an exception.
    if (m_settings->status() != QSettings::NoError)
        throw PGeneralException(QStringLiteral("The preferences could not be written to %1").arg(m_settings->fileName()));
}

QCoro::Task<void> PHostPreferencesPlugin::setValue(QString key, QVariant value)
{
    if (key.isEmpty())
        throw PArgumentError(QStringLiteral("A preference needs a key"), QStringLiteral("key"));
    // encode throws before anything is stored, so an unsupported type leaves the file unchanged.
    m_settings->setValue(key, encode(value));
    commit();
    co_return;
}

QCoro::Task<void> PHostPreferencesPlugin::remove(QString key)
{
    if (key.isEmpty()) // QSettings would remove everything
        co_return;
    // QSettings also removes every key under the given prefix: removing "a" removes "a/b" too.
    m_settings->remove(key);
    commit();
    co_return;
}

QCoro::Task<void> PHostPreferencesPlugin::clear()
{
    // Empties the whole settings file, including keys this plug-in did not write.
    m_settings->clear();
    commit();
    co_return;
}
