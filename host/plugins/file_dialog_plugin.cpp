/*
 * Runs the toolkit's save and choose-folder panels and a replace question without blocking. Each
 * is opened with open() and awaited through a promise that completes when the dialog finishes or
 * is destroyed. The panels start in the folder remembered from the last accepted panel, falling
 * back to Documents or home, and each accepted choice updates that folder. Cancelling, a destroyed
 * dialog or an empty selection all come back as nullopt.
 */
#include "host/plugins/file_dialog_plugin.h"

#include "platform/async/shared_future.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

namespace {

// Opens the dialog (deleted once closed) and waits for its outcome; a dialog destroyed before it
// was closed counts as rejected.
QCoro::Task<int> openAndWait(QDialog *dialog)
{
    // The promise is completed at most once through tryComplete, so when finished fires and the
    // close then deletes the dialog, the later destroyed signal leaves the code already received
    // in place.
    PPromise<int> outcome;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [outcome](int code) mutable { outcome.tryComplete(code); });
    // This connection still fires while the dialog is being destroyed, so a dialog deleted before
    // it finished (for example with its parent) still releases the waiter, as Rejected.
    QObject::connect(dialog, &QObject::destroyed, [outcome]() mutable { outcome.tryComplete(QDialog::Rejected); });
    dialog->open();
    PSharedFuture<int> closed = outcome.future();
    co_return co_await closed;
}

QWidget *dialogParent()
{
    // Null when no window of the application is active; the panel then opens without a parent.
    return QApplication::activeWindow();
}

} // namespace

QString PHostFileDialogPlugin::existingDocumentsFolder()
{
    // A panel told to open in a folder that does not exist opens in the working folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QDir(documents).absolutePath();
    return QDir::homePath();
}

QString PHostFileDialogPlugin::nameFilter(const FileType &type)
{
    QStringList patterns;
    for (const QString &extension : type.extensions)
        patterns.append(QStringLiteral("*.") + extension);
    // An empty extension list yields "Label ()", since the joined pattern list is empty.
    return type.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString PHostFileDialogPlugin::startFolder() const
{
    // The existence check runs on every call, so a remembered folder deleted since the last panel
    // is passed over for the default.
    if (!m_startFolder.isEmpty() && QFileInfo(m_startFolder).isDir())
        return m_startFolder;
    return existingDocumentsFolder();
}

QCoro::Task<std::optional<QString>> PHostFileDialogPlugin::saveFile(QString suggestedName, QList<FileType> types,
                                                                    QString defaultSuffix)
{
    auto *dialog = new QFileDialog(dialogParent());
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileType &type : types)
        filters.append(nameFilter(type));
    // With no types no filters are set, and the dialog keeps its default filter.
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    // The panel adds the suffix to a name typed without one before it asks whether to replace an
    // existing file, so the question is about the file that will be written.
    dialog->setDefaultSuffix(defaultSuffix);
    // A suggested path opens the panel in its folder.
    dialog->setDirectory(startFolder());
    dialog->selectFile(suggestedName);

    // selectedFiles is read only while the guard shows the dialog still exists; a deleted dialog
    // gives nullopt even when it was accepted.
    QPointer<QFileDialog> guard(dialog);
    const int outcome = co_await openAndWait(dialog);
    if (outcome != QDialog::Accepted || !guard)
        co_return std::nullopt;
    const QStringList chosen = guard->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    const QString path = chosen.first();
    // The chosen file's folder, not the file, is remembered, so the next panel without a usable
    // folder of its own opens there.
    m_startFolder = QFileInfo(path).absolutePath();
    co_return path;
}

QCoro::Task<std::optional<QString>> PHostFileDialogPlugin::chooseFolder(QString startFolder)
{
    auto *dialog = new QFileDialog(dialogParent());
    dialog->setObjectName(QStringLiteral("chooseFolderDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // A caller's folder is used only when it names an existing directory; otherwise the remembered
    // or default folder applies.
    dialog->setDirectory(startFolder.isEmpty() || !QFileInfo(startFolder).isDir() ? this->startFolder() : startFolder);

    QPointer<QFileDialog> guard(dialog);
    const int outcome = co_await openAndWait(dialog);
    if (outcome != QDialog::Accepted || !guard)
        co_return std::nullopt;
    const QStringList chosen = guard->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    const QString folder = chosen.first();
    // Here the chosen folder itself, not its parent, becomes the start of later panels.
    m_startFolder = folder;
    co_return folder;
}

QCoro::Task<bool> PHostFileDialogPlugin::confirmReplace(QString folder, QStringList existingFileNames)
{
    // With nothing to replace no question is shown and the answer is yes.
    if (existingFileNames.isEmpty())
        co_return true;
    auto *box = new QMessageBox(dialogParent());
    box->setObjectName(QStringLiteral("confirmReplaceDialog"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    const QString where = QDir::toNativeSeparators(folder);
    // One name is quoted in the text; several are counted instead, e.g. "3 files already exist in
    // ...", with the names listed one per line in the details.
    if (existingFileNames.size() == 1) {
        box->setText(QStringLiteral("\"%1\" already exists in %2. Do you want to replace it?")
                         .arg(existingFileNames.first(), where));
    } else {
        box->setText(QStringLiteral("%1 files already exist in %2. Do you want to replace them?")
                         .arg(existingFileNames.size())
                         .arg(where));
        box->setDetailedText(existingFileNames.join(QLatin1Char('\n')));
    }
    QPushButton *replace = box->addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    // Cancel is the default button, so pressing Enter without choosing does not replace anything.
    box->setDefaultButton(QMessageBox::Cancel);

    QPointer<QMessageBox> guard(box);
    QPointer<QPushButton> replaceGuard(replace);
    bool replaced = false;
    // replaced lives in this coroutine's frame, which stays alive while openAndWait is awaited;
    // the box is the context, so the connection goes with it. Comparing with the guarded button
    // keeps the answer false once the Replace button is gone.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&replaced, replaceGuard](QAbstractButton *button) { replaced = button == replaceGuard; });
    // The dialog's result code is ignored: only a click on Replace answers true, so closing the
    // box by Escape or its frame answers false.
    co_await openAndWait(box);
    co_return replaced;
}
