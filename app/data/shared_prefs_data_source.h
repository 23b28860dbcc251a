#pragma once

#include "app/utils/parlivo_logger.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class PPreferencesPlugin;

// The device's local key-value preferences with typed reads and writes. initialize() loads every
// stored value once; reads are served from memory; a write updates memory at once and then waits
// for the preferences plug-in, whose failure reaches the caller.
class PSharedPrefsDataSource
{
public:
    // preferences: the host's plug-in; the registered one when none is given.
    explicit PSharedPrefsDataSource(std::shared_ptr<PPreferencesPlugin> preferences = {});

    // Loads the store. A second call is a state error; a failing load propagates.
    QCoro::Task<void> initialize(ParlivoLoggerPtr logger);
    bool isInitialized() const { return m_loaded; }

    // The stored text, or none. A value of another type is a PTypeError.
    std::optional<QString> getString(const QString &key) const;
    QCoro::Task<void> setString(QString key, QString value);

    // The stored integer, or none. A value of another type (a text included) is a PTypeError.
    std::optional<qint64> getInt(const QString &key) const;
    QCoro::Task<void> setInt(QString key, qint64 value);

private:
    const QVariant *stored(const QString &key) const;
    QCoro::Task<void> write(QString key, QVariant value);

    std::shared_ptr<PPreferencesPlugin> m_preferences;
    ParlivoLoggerPtr m_logger;
    QVariantMap m_values;
    bool m_loaded = false;
};
