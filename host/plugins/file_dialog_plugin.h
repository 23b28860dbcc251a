#pragma once

#include "platform/plugins/plugins.h"

#include <QString>

class QWidget;

// Save and choose-folder panels of the toolkit (QFileDialog, native where the system has one) and
// the question before files in a folder are replaced. Every panel is opened with open(), never
// exec(), over the active window.
class PHostFileDialogPlugin : public PFileDialogPlugin
{
    Q_OBJECT
public:
    using PFileDialogPlugin::PFileDialogPlugin;

    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QList<FileType> types,
                                                 QString defaultSuffix) override;
    QCoro::Task<std::optional<QString>> chooseFolder(QString startFolder) override;
    QCoro::Task<bool> confirmReplace(QString folder, QStringList existingFileNames) override;

    // The folder the panels start in when the caller names none, or names one that does not exist
    // (the folder of the last confirmed panel while it exists, else existingDocumentsFolder()).
    QString startFolder() const;
    void setStartFolder(const QString &folder) { m_startFolder = folder; }

    // The user's Documents folder when it exists, else the home folder.
    static QString existingDocumentsFolder();

    // "PDF (*.pdf)" for {"PDF", {"pdf"}}.
    static QString nameFilter(const FileType &type);

private:
    QString m_startFolder;
};
