#pragma once

#include "platform/plugins/plugins.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The save and choose-folder panels for tests: they answer what the test set and record every
// question. The save panel behaves like the toolkit's: a chosen name without any "." gets the
// default suffix, and only then is the owner asked whether an existing file may be replaced.
class PFakeFileDialogPlugin : public PFileDialogPlugin
{
    Q_OBJECT
public:
    using PFileDialogPlugin::PFileDialogPlugin;

    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QList<FileType> types,
                                                 QString defaultSuffix) override;
    QCoro::Task<std::optional<QString>> chooseFolder(QString startFolder) override;
    QCoro::Task<bool> confirmReplace(QString folder, QStringList existingFileNames) override;

    // The path the owner picks in the save panel (as typed, before the panel's suffix); nullopt
    // cancels. Replacing an existing file is answered by allowOverwrite (false cancels the panel).
    std::optional<QString> savePath;
    // With no savePath: the owner accepts the proposed name as the toolkit's panel shows it. The
    // panel opens in the proposed folder when it exists; otherwise it opens in the working folder
    // and the name field holds the proposal without its leading "/", under that folder.
    bool acceptProposal = false;
    bool allowOverwrite = true;
    // The folder the owner picks; nullopt cancels.
    std::optional<QString> folder;
    // The answer to confirmReplace.
    bool allowReplace = true;

    struct SaveCall
    {
        QString suggestedName;
        QList<FileType> types;
        QString defaultSuffix;
    };
    QList<SaveCall> saveCalls;
    int folderCalls = 0;
    QStringList folderStarts;             // the start folder of each chooseFolder call
    QStringList overwriteQuestions;       // paths the save panel asked about
    QList<QStringList> replaceQuestions; // the names of each confirmReplace call
};
