#pragma once

#include "platform/plugins/plugins.h"

#include <QString>

#include <memory>
#include <optional>

class QSettings;

// The device's preferences in an INI file through QSettings. Each value keeps its type (bool,
// integer, double, text, list of texts): it is stored as a tagged text ("i:42", "s:de-DE"), so a
// text never reads back as a number or the reverse.
class PHostPreferencesPlugin : public PPreferencesPlugin
{
    Q_OBJECT
public:
    // The application's configuration folder, "preferences.ini".
    static QString defaultFilePath();

    PHostPreferencesPlugin();
    explicit PHostPreferencesPlugin(const QString &filePath, QObject *parent = nullptr);
    ~PHostPreferencesPlugin() override;

    QCoro::Task<QVariantMap> getAll() override;
    // Values of other types are an argument error. A value that cannot be written to the file
    // fails with PGeneralException.
    QCoro::Task<void> setValue(QString key, QVariant value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> clear() override;

    QString filePath() const;

    // The stored form of a value; PArgumentError for unsupported types.
    static QString encode(const QVariant &value);
    // The value of a stored form; nullopt when it is not one.
    static std::optional<QVariant> decode(const QString &stored);

private:
    void commit();

    std::unique_ptr<QSettings> m_settings;
};
