/*
 * Answers the save, choose-folder and replace questions from fields the test set, appending each
 * call's arguments to a record list before it answers.
 */
#include "tests/support/fake_file_dialog_plugin.h"

#include <QDir>
#include <QFileInfo>

QCoro::Task<std::optional<QString>> PFakeFileDialogPlugin::saveFile(QString suggestedName, QList<FileType> types,
                                                                   QString defaultSuffix)
{
    saveCalls.append({suggestedName, types, defaultSuffix});
    // With no owner's path and no accepted proposal, the panel counts as cancelled and no
    // overwrite question is recorded.
    if (!savePath && !acceptProposal)
        co_return std::nullopt;
    QString path = savePath ? *savePath : suggestedName;
    // A proposal whose folder is missing moves under the working folder, so "/tmp/x/report" with
    // no /tmp/x becomes "<working folder>/tmp/x/report".
    if (!savePath && !QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        QString relative = path;
        while (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        path = QDir::current().absoluteFilePath(relative);
    }
    // The suffix is added only when the file name has no dot: "report" with "pdf" becomes
    // "report.pdf" and "a.b" stays as it is. The overwrite check then sees the suffixed path.
    if (!defaultSuffix.isEmpty() && !QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QLatin1Char('.') + defaultSuffix;
    if (QFileInfo::exists(path)) {
        overwriteQuestions.append(path);
        if (!allowOverwrite)
            co_return std::nullopt;
    }
    co_return path;
}

QCoro::Task<std::optional<QString>> PFakeFileDialogPlugin::chooseFolder(QString startFolder)
{
    ++folderCalls;
    folderStarts.append(startFolder);
    // A copy: QCoro moves from a co_returned member.
    co_return std::optional<QString>(folder);
}

QCoro::Task<bool> PFakeFileDialogPlugin::confirmReplace(QString, QStringList existingFileNames)
{
    replaceQuestions.append(existingFileNames);
    co_return allowReplace;
}
