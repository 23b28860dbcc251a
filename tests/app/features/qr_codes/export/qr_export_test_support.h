#pragma once

// Designs, tables and helpers shared by the export tests.

#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "app/features/qr_codes/export/qr_code_export_options.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <array>
#include <optional>
#include <utility>

namespace PQrExportTest {

// The guest-link base the tests use (the local backend's default address).
inline QUrl guestBase()
{
    return QUrl(QStringLiteral("http://127.0.0.1:54321"));
}

// Tables with fixed ids and tokens: "Table 1", "Table 2", ...
inline QList<TableModel> tables(int count)
{
    QList<TableModel> result;
    for (int i = 1; i <= count; ++i) {
        const QString token = QStringLiteral("6f1c1c3e-51a8-4c3c-9a0a-%1").arg(i, 12, 10, QLatin1Char('0'));
        result.append(TableModel(QStringLiteral("table-%1").arg(i), QStringLiteral("restaurant-1"),
                                 QStringLiteral("Table %1").arg(i), token,
                                 *PUtcTimestamp::parse(QStringLiteral("2024-05-01T10:00:00Z"))));
    }
    return result;
}

inline PQrCodeExportItem itemOf(const TableModel &table, const QString &restaurant = QStringLiteral("Bistro Rosa"))
{
    return {table.label(), table.qrUrl(guestBase()), restaurant};
}

inline QList<PQrCodeExportItem> itemsOf(const QList<TableModel> &tables)
{
    QList<PQrCodeExportItem> items;
    for (const TableModel &table : tables)
        items.append(itemOf(table));
    return items;
}

inline PQrCodeDesign templateDesign(const QString &id)
{
    return PQrCodeTemplate::byId(id)->toDesign();
}

inline PQrCodeExportOptions optionsWith(const PQrCodeDesign &design)
{
    PQrCodeExportOptions options;
    options.design = design;
    return options;
}

// A logo of two colours, so its aspect and place show in pixels.
inline QImage logoImage()
{
    QImage logo(160, 100, QImage::Format_ARGB32);
    logo.fill(QColor(0xE1, 0x1D, 0x48));
    QPainter painter(&logo);
    painter.fillRect(QRect(40, 25, 80, 50), QColor(0xFF, 0xD7, 0x00));
    return logo;
}

// A fresh user profile for the life of the value: HOME and the XDG folders point into a temporary
// folder, whose home has no Documents folder. The variables are put back afterwards.
class ProfileWithoutDocuments
{
public:
    ProfileWithoutDocuments()
    {
        for (auto &[name, value] : m_saved)
            value = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        QDir(m_root.path()).mkpath(QStringLiteral("home"));
        QDir(m_root.path()).mkpath(QStringLiteral("config"));
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("config"))));
        qunsetenv("XDG_DOCUMENTS_DIR");
    }
    ~ProfileWithoutDocuments()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ProfileWithoutDocuments(const ProfileWithoutDocuments &) = delete;
    ProfileWithoutDocuments &operator=(const ProfileWithoutDocuments &) = delete;

    QString home() const { return QDir(m_root.filePath(QStringLiteral("home"))).absolutePath(); }

private:
    QTemporaryDir m_root;
    std::array<std::pair<const char *, std::optional<QByteArray>>, 3> m_saved{
        {{"HOME", {}}, {"XDG_CONFIG_HOME", {}}, {"XDG_DOCUMENTS_DIR", {}}}};
};

} // namespace PQrExportTest
