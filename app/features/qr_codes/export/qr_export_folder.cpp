#include "app/features/qr_codes/export/qr_export_folder.h"

#include <QDir>
#include <QStandardPaths>

QString PQrExportFolder::startFolder() const
{
    if (!m_last.isEmpty())
        return m_last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void PQrExportFolder::remember(const QString &folder)
{
    if (!folder.isEmpty())
        m_last = QDir(folder).absolutePath();
}

const Provider<std::shared_ptr<PQrExportFolder>> qrExportFolderProvider{
    QStringLiteral("qrExportFolderProvider"), [](Ref &) { return std::make_shared<PQrExportFolder>(); }};
