#include "app/features/qr_codes/export/qr_export_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString PQrExportFolder::startFolder() const
{
    // A folder that was removed since, or a Documents folder this profile never had, is passed
    // over: a panel told to open in a missing folder opens in the working folder instead.
    if (!m_last.isEmpty() && QFileInfo(m_last).isDir())
        return m_last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QDir(documents).absolutePath();
    return QDir::homePath();
}

void PQrExportFolder::remember(const QString &folder)
{
    if (!folder.isEmpty())
        m_last = QDir(folder).absolutePath();
}

const Provider<std::shared_ptr<PQrExportFolder>> qrExportFolderProvider{
    QStringLiteral("qrExportFolderProvider"), [](Ref &) { return std::make_shared<PQrExportFolder>(); }};
